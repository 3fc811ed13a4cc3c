#include "myLib/secular.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>

#include "myLib/matrix.h"

namespace myLib {

namespace {

constexpr std::int64_t kMaxWholeDouble = (std::int64_t{1} << 53) - 1;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// A root of the secular equation held as origin + tau, where origin is the
// index of the distinct count it lies nearer to (-1 for the root 0, tau 0).
// Differences d[i] - root are then formed as (d[i] - d[origin]) - tau, the
// first difference exact, so they keep their relative accuracy however close
// the root lies to d[origin].
struct Root {
  int origin = -1;
  double tau = 0.0;
};

// The distinct counts in ascending order, with their weights zeta^2 = k d^2 / n.
struct Poles {
  std::vector<double> d, zeta2;
  // d[i] - root, accurately.
  double gapTo(std::size_t i, const Root& root) const {
    if (root.origin < 0) return d[i];
    return (d[i] - d[static_cast<std::size_t>(root.origin)]) - root.tau;
  }
};

// The secular function g = 1 - psi - phi at d[origin] + tau, split into the
// terms of the counts below the interval of root j (psi, i < j) and those
// above it (phi, i >= j), with their derivatives in tau (both positive).
struct Secular {
  double g, psi, phi, dpsi, dphi;
};

Secular evaluate(const Poles& poles, std::size_t j, std::size_t origin, double tau) {
  Secular s{0.0, 0.0, 0.0, 0.0, 0.0};
  const double dOrigin = poles.d[origin];
  const std::size_t m = poles.d.size();
  for (std::size_t i = 0; i < j; ++i) {
    const double delta = (poles.d[i] - dOrigin) - tau;
    const double term = poles.zeta2[i] / delta;
    s.psi += term;
    s.dpsi += term / delta;
  }
  for (std::size_t i = j; i < m; ++i) {
    const double delta = (poles.d[i] - dOrigin) - tau;
    const double term = poles.zeta2[i] / delta;
    s.phi += term;
    s.dphi += term / delta;
  }
  s.g = 1.0 - s.psi - s.phi;
  return s;
}

// The root of the secular equation between d[j-1] and d[j] (j >= 1).
//
// g decreases from +infinity to -infinity across the interval. Its sign at
// the midpoint tells which end the root lies nearer to; that end becomes the
// origin, and the root is sought as an offset tau from it in a bracket that
// starts as the half interval. Each step fits, at the current tau, a model
// with the two end poles, c0 - b1 / (L - t) - b2 / (R - t), matching psi and
// phi and their derivatives (the "middle way" of LAPACK's dlaed4), and takes
// the model's root when it lies inside the bracket, else the bracket's
// midpoint. It stops when |g| is within the rounding error of its own
// evaluation, or when the bracket can shrink no further.
Root findRoot(const Poles& poles, std::size_t j) {
  const double half = (poles.d[j] - poles.d[j - 1]) / 2.0;
  Root root;
  double lo, hi;
  if (evaluate(poles, j, j - 1, half).g >= 0.0) {  // the root lies in the upper half
    root.origin = static_cast<int>(j);
    lo = -half;
    hi = 0.0;
  } else {
    root.origin = static_cast<int>(j - 1);
    lo = 0.0;
    hi = half;
  }
  const std::size_t origin = static_cast<std::size_t>(root.origin);
  const double L = poles.d[j - 1] - poles.d[origin];
  const double R = poles.d[j] - poles.d[origin];

  double tau = (lo + hi) / 2.0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    const Secular s = evaluate(poles, j, origin, tau);
    const double err =
        8.0 * kEps *
        (1.0 + std::fabs(s.psi) + std::fabs(s.phi) + std::fabs(tau) * (s.dpsi + s.dphi));
    if (std::fabs(s.g) <= err) break;
    if (s.g > 0.0)
      lo = tau;  // g decreases: the root lies above tau
    else
      hi = tau;

    // The two-pole model through the current point.
    const double b1 = s.dpsi * (L - tau) * (L - tau);
    const double a1 = s.psi - s.dpsi * (L - tau);
    const double b2 = s.dphi * (R - tau) * (R - tau);
    const double a2 = s.phi - s.dphi * (R - tau);
    const double c0 = 1.0 - a1 - a2;
    // c0 (L - t)(R - t) - b1 (R - t) - b2 (L - t) = A t^2 + B t + C.
    const double A = c0;
    const double B = b1 + b2 - c0 * (L + R);
    const double C = c0 * L * R - b1 * R - b2 * L;
    const double disc = std::max(B * B - 4.0 * A * C, 0.0);
    const double q = -0.5 * (B + std::copysign(std::sqrt(disc), B));
    double next = std::numeric_limits<double>::quiet_NaN();
    if (q != 0.0) {
      const double t = C / q;
      if (t > lo && t < hi) next = t;
    }
    if (std::isnan(next) && A != 0.0) {
      const double t = q / A;
      if (t > lo && t < hi) next = t;
    }
    if (std::isnan(next)) next = (lo + hi) / 2.0;
    if (!(next > lo && next < hi) || next == tau) break;  // nothing left to refine
    tau = next;
  }
  root.tau = tau;
  return root;
}

// Makes the element of largest magnitude of v positive (the first on a tie).
void applySignRule(std::vector<double>& v) {
  std::size_t at = 0;
  for (std::size_t r = 1; r < v.size(); ++r)
    if (std::fabs(v[r]) > std::fabs(v[at])) at = r;
  if (v[at] < 0.0)
    for (double& x : v) x = -x;
}

[[noreturn]] void raiseCountError(const char* what, std::size_t index) {
  std::ostringstream os = libErrorStream();
  os << "Invalid count in decomposeCountMatrix..." << what << static_cast<long long>(index);
  raiseLibError(os);
}

}  // namespace

void decomposeCountMatrix(const std::vector<std::int64_t>& count, std::vector<double>& eigenvalues,
                          std::vector<double>& vectors) {
  const std::size_t p = count.size();
  if (p == 0) raiseCountError("p = ", 0);
  std::int64_t total = 0;
  for (std::size_t r = 0; r < p; ++r) {
    if (count[r] < 1 || count[r] > kMaxWholeDouble) raiseCountError("index = ", r);
    if (count[r] > kMaxWholeDouble - total) raiseCountError("sum beyond 2^53 at index = ", r);
    total += count[r];
  }
  const double n = static_cast<double>(total);

  // Categories in ascending order of count (then of category), and the groups
  // of equal counts: group i holds categories order[first[i] .. first[i+1]-1].
  std::vector<std::size_t> order(p);
  for (std::size_t r = 0; r < p; ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return count[a] < count[b]; });
  std::vector<std::size_t> first;
  Poles poles;
  for (std::size_t t = 0; t < p; ++t)
    if (t == 0 || count[order[t]] != count[order[t - 1]]) {
      first.push_back(t);
      poles.d.push_back(static_cast<double>(count[order[t]]));
    }
  first.push_back(p);
  const std::size_t m = poles.d.size();
  std::vector<double> groupSize(m);
  poles.zeta2.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    groupSize[i] = static_cast<double>(first[i + 1] - first[i]);
    poles.zeta2[i] = (groupSize[i] * poles.d[i]) * (poles.d[i] / n);
  }

  // The roots: 0 below the smallest count, one in each interval above it.
  std::vector<Root> roots(m);
  for (std::size_t j = 1; j < m; ++j) roots[j] = findRoot(poles, j);

  // Gu and Eisenstat: the weights for which the computed roots are the exact
  // eigenvalues of diag(d) - zeta zeta',
  //   zeta_i^2 = (d_i - root_i) prod_{j<i} (d_i - root_j) / (d_i - d_j)
  //                             prod_{j>i} (root_j - d_i) / (d_j - d_i),
  // every factor positive, since root_j < d_j and root_j > d_{j-1}.
  std::vector<double> zetaHat(m);
  for (std::size_t i = 0; i < m; ++i) {
    double product = poles.gapTo(i, roots[i]);
    for (std::size_t j = 0; j < m; ++j) {
      if (j == i) continue;
      const double gap = poles.gapTo(i, roots[j]);  // d_i - root_j
      product *= j < i ? gap / (poles.d[i] - poles.d[j]) : -gap / (poles.d[j] - poles.d[i]);
    }
    zetaHat[i] = std::sqrt(product);
  }

  eigenvalues.assign(p, 0.0);
  vectors.assign(p * p, 0.0);
  std::vector<double> v(p), y(m), contrast;
  std::size_t column = 0;
  auto store = [&](double value) {
    applySignRule(v);
    eigenvalues[column] = value;
    for (std::size_t r = 0; r < p; ++r) vectors[r * p + column] = v[r];
    ++column;
  };

  // The vector of a root: y_g = zetaHat_g / (d_g - root) on each group's unit
  // vector, which spreads it over the group as y_g / sqrt(k_g). For the root
  // 0 this is the constant vector up to the rounding of zetaHat; taking it
  // from zetaHat like the others keeps it orthogonal to them.
  auto storeRoot = [&](const Root& root) {
    double sum = 0.0;
    for (std::size_t g = 0; g < m; ++g) {
      y[g] = zetaHat[g] / poles.gapTo(g, root);
      sum += y[g] * y[g];
    }
    const double norm = std::sqrt(sum);
    for (std::size_t g = 0; g < m; ++g) {
      const double entry = y[g] / norm / std::sqrt(groupSize[g]);
      for (std::size_t t = first[g]; t < first[g + 1]; ++t) v[order[t]] = entry;
    }
    store(root.origin < 0 ? 0.0 : poles.d[static_cast<std::size_t>(root.origin)] + root.tau);
  };

  for (std::size_t i = m; i-- > 0;) {
    // The count d_i, once for each contrast within its group. Only the
    // group's rows are written: the rest of the column stays zero.
    const std::size_t k = first[i + 1] - first[i];
    for (std::size_t t = 1; t < k; ++t) {
      const double scale = 1.0 / std::sqrt(static_cast<double>(t) * static_cast<double>(t + 1));
      contrast.assign(t + 1, scale);
      contrast[t] = -static_cast<double>(t) * scale;
      applySignRule(contrast);  // the members stand in ascending category order
      eigenvalues[column] = poles.d[i];
      for (std::size_t s = 0; s <= t; ++s) vectors[order[first[i] + s] * p + column] = contrast[s];
      ++column;
    }
    // The root below d_i: between d_{i-1} and d_i, or 0 below the smallest.
    storeRoot(roots[i]);
  }
}

}  // namespace myLib
