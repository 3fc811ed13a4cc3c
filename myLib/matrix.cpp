#include "myLib/matrix.h"

#include <cstring>
#include <iostream>
#include <locale>
#include <memory>
#include <string>

namespace myLib {

LibError::LibError(const char* text) noexcept {
  std::size_t k = 0;
  while (k < 99 && text[k] != '\0') {
    text_[k] = text[k];
    ++k;
  }
  text_[k] = '\0';
}

void StrToPChar(std::ostringstream& os, char* c) {
  const std::string text = os.str();
  const std::size_t k = text.size() > 99 ? 99 : text.size();
  std::memcpy(c, text.data(), k);
  c[k] = '\0';
}

std::ostringstream libErrorStream() {
  std::ostringstream os;
  // The values are plain decimal whatever the global locale says: a locale
  // with digit grouping would otherwise turn 1000 into "1,000".
  os.imbue(std::locale::classic());
  return os;
}

void raiseLibError(std::ostringstream& os) {
  char text[100];
  StrToPChar(os, text);  // at most 99 characters
  throw LibError(text);
}

// ---------------------------------------------------------------- myVec

myVec::myVec(const myVec& tmplt) {
  if (tmplt.vctrn > 0) {
    vctr = new double[tmplt.vctrn];
    std::memcpy(vctr, tmplt.vctr, sizeof(double) * static_cast<std::size_t>(tmplt.vctrn));
    vctrn = tmplt.vctrn;
  }
}

myVec::~myVec() { delete[] vctr; }

int myVec::set_vsize(int nn) {
  // Tested first, so the vector stays as it was.
  if (nn < 1) {
    std::ostringstream os = libErrorStream();
    os << "Invalid value for set_vsize of class myVec...nn = " << nn;
    raiseLibError(os);
  }
  double* fresh = new double[nn]();  // allocated before the old array goes
  delete[] vctr;
  vctr = fresh;
  vctrn = nn;
  return 0;
}

void myVec::raiseIndexError(int nn) {
  std::ostringstream os = libErrorStream();
  os << "Index Range Over Error in class myVec in myVec...Index = " << nn;
  raiseLibError(os);
}

myVec& myVec::operator=(const myVec& R) {
  if (vctrn != R.vctrn) {
    std::ostringstream os = libErrorStream();
    os << "Size Mis-Match Error in =(myVec)...L.vctrn = " << vctrn << ",   R.vctrn = " << R.vctrn;
    raiseLibError(os);
  }
  if (&R != this && vctrn > 0)
    std::memcpy(vctr, R.vctr, sizeof(double) * static_cast<std::size_t>(vctrn));
  std::cout << std::endl;  // every vector assignment ends a console line, by design
  return *this;
}

// ---------------------------------------------------------------- myMat

myMat::myMat(int mm, int nn) {
  if (mm > 0 && nn > 0) set_size(mm, nn);
}

myMat::myMat(const myMat& tmplt) {
  if (tmplt.m > 0) {
    // The rows are owned by `rows` until complete, so an allocation failure
    // part-way frees the rows made so far.
    std::unique_ptr<myVec[]> rows(new myVec[tmplt.m]);
    // Rows are filled directly: the vector's assignment would write to the
    // console, and a row copy must not.
    for (int i = 0; i < tmplt.m; ++i) {
      rows[i].set_vsize(tmplt.n);
      std::memcpy(rows[i].vctr, tmplt.mtrx[i].vctr,
                  sizeof(double) * static_cast<std::size_t>(tmplt.n));
    }
    mtrx = rows.release();
    m = tmplt.m;
    n = tmplt.n;
  }
}

myMat::~myMat() { delete[] mtrx; }

int myMat::set_size(int mm, int nn) {
  if (mm <= 0 || nn <= 0) {
    std::ostringstream os = libErrorStream();
    os << "Error in set_size of class myMat...RowIndex = " << mm << "/ ColIndex = " << nn;
    raiseLibError(os);
  }
  // The new rows are complete before the old ones go, so an allocation
  // failure leaves the matrix as it was.
  std::unique_ptr<myVec[]> rows(new myVec[mm]);
  for (int i = 0; i < mm; ++i) rows[i].set_vsize(nn);
  delete[] mtrx;
  mtrx = rows.release();
  m = mm;
  n = nn;
  return 0;
}

void myMat::raiseRowError(int mm) const {
  std::ostringstream os = libErrorStream();
  if (m < 1 || n < 1)
    os << "The proper object of class myMat does not exist...RowSize = " << m
       << "/ ColSize = " << n;
  else
    os << "Index Range Over Error in class myMat...RowIndex = " << mm;
  raiseLibError(os);
}

myMat& myMat::operator=(const myMat& R) {
  if (m != R.m || n != R.n) {
    std::ostringstream os = libErrorStream();
    os << "Size Mis-Match Error in =(myMat)...L.m = " << m << ",  L.n = " << n << "/ R.m = " << R.m
       << " R.n = " << R.n;
    raiseLibError(os);
  }
  if (&R != this)
    for (int i = 0; i < m; ++i)
      std::memcpy(mtrx[i].vctr, R.mtrx[i].vctr, sizeof(double) * static_cast<std::size_t>(n));
  return *this;
}

namespace {

[[noreturn]] void raiseSizeMismatch(const char* op, const myMat& L, const myMat& R) {
  std::ostringstream os = libErrorStream();
  os << "Size Mis-Match Error in " << op << "(myMat)...L.m = " << L.m << ",  L.n = " << L.n
     << "/ R.m = " << R.m << " R.n = " << R.n;
  raiseLibError(os);
}

// The product L * R into a matrix sized r x u (empty unless both are positive).
// Every element is its own sum from 0.0 (the zeros of the new result) over
// ascending k, one rounding per product and per addition, exactly as a loop
// over k inside the element would give; the loops run k outside j only so
// that the inner loop walks along rows of R and of the result.
myMat product(const myMat& L, const myMat& R) {
  const int r = L.m, s = L.n, u = R.n;
  myMat result(r, u);
  if (result.m == 0) return result;
  for (int i = 0; i < r; ++i) {
    const double* Li = L.mtrx[i].vctr;
    double* out = result.mtrx[i].vctr;
    for (int k = 0; k < s; ++k) {
      const double lik = Li[k];
      const double* Rk = R.mtrx[k].vctr;
      for (int j = 0; j < u; ++j) out[j] += lik * Rk[j];
    }
  }
  return result;
}

}  // namespace

myMat& myMat::operator+=(const myMat& R) {
  if (m != R.m || n != R.n) raiseSizeMismatch("+=", *this, R);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) mtrx[i].vctr[j] += R.mtrx[i].vctr[j];
  return *this;
}

myMat& myMat::operator-=(const myMat& R) {
  if (m != R.m || n != R.n) raiseSizeMismatch("-=", *this, R);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) mtrx[i].vctr[j] -= R.mtrx[i].vctr[j];
  return *this;
}

myMat& myMat::operator*=(const myMat& R) {
  if (n != R.m) {
    std::ostringstream os = libErrorStream();
    os << "Size Mis-Match Error in *=(myMat)...L.n = " << n << ",  R.m = " << R.m;
    raiseLibError(os);
  }
  myMat temp = product(*this, R);
  // An empty target times an empty operand reaches set_size(0, 0) and raises
  // its error there, as the container requires.
  set_size(m, R.n);
  *this = temp;
  return *this;
}

myMat operator+(const myMat& L, const myMat& R) {
  if (L.m != R.m || L.n != R.n) raiseSizeMismatch("+", L, R);
  myMat result(L.m, L.n);
  for (int i = 0; i < L.m; ++i)
    for (int j = 0; j < L.n; ++j) result.mtrx[i].vctr[j] = L.mtrx[i].vctr[j] + R.mtrx[i].vctr[j];
  return result;
}

myMat operator-(const myMat& L, const myMat& R) {
  if (L.m != R.m || L.n != R.n) raiseSizeMismatch("-", L, R);
  myMat result(L.m, L.n);
  for (int i = 0; i < L.m; ++i)
    for (int j = 0; j < L.n; ++j) result.mtrx[i].vctr[j] = L.mtrx[i].vctr[j] - R.mtrx[i].vctr[j];
  return result;
}

myMat operator*(const myMat& L, const myMat& R) {
  if (L.n != R.m) {
    std::ostringstream os = libErrorStream();
    os << "Matrix Size Error in *...r = " << L.m << ", s = " << L.n << ", t = " << R.m
       << ", u = " << R.n;
    raiseLibError(os);
  }
  return product(L, R);
}

myMat matTransp(const myMat& a) {
  myMat result(a.n, a.m);
  for (int i = 0; i < a.n; ++i)
    for (int j = 0; j < a.m; ++j) result.mtrx[i].vctr[j] = a.mtrx[j].vctr[i];
  return result;
}

myMat ConvToMat(const double* const* A, int m, int n) {
  myMat result(m, n);
  if (result.m == 0) return result;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) result[i][j] = A[i][j];
  return result;
}

int matAdd(myMat& a, myMat& b, myMat& c, int m, int n) {
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = a[i][j];
      const double y = b[i][j];
      c[i][j] = x + y;
    }
  return 0;
}

double sqr(double x) { return x * x; }

void dswap(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

void swapd(double& a, double& b) { dswap(a, b); }

void iswap(int& a, int& b) {
  const int t = a;
  a = b;
  b = t;
}

}  // namespace myLib
