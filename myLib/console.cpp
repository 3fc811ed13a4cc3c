#include "myLib/console.h"

#include <iostream>
#include <sstream>
#include <string>

namespace myLib {

namespace {

// Writes `x` right-aligned in `w` characters, padded with blanks on the left.
// The number itself takes std::cout's current format (flags, precision,
// locale); only the padding is done here, so neither the caller's fill
// character nor its adjustment can change the layout. A number longer than `w`
// is written in full, and `w` <= 0 adds no fill.
void writeRightAligned(int w, double x) {
  std::ostringstream number;
  number.copyfmt(std::cout);
  number.width(0);
  number << x;
  const std::string text = number.str();
  if (w > 0 && static_cast<std::size_t>(w) > text.size())
    std::cout << std::string(static_cast<std::size_t>(w) - text.size(), ' ');
  std::cout << text;
}

}  // namespace

void WriteVec(myVec Vec) {
  if (Vec.vctrn <= 0) {
    std::cout << "Null Vector";
  } else {
    for (int i = 0; i < Vec.vctrn; ++i) std::cout << "   " << Vec[i];
  }
  std::cout << std::endl;
}

void WriteVec(int w, myVec Vec) {
  if (Vec.vctrn <= 0) {
    std::cout << "Null Vector";
  } else {
    for (int i = 0; i < Vec.vctrn; ++i) writeRightAligned(w, Vec[i]);
  }
  std::cout << std::endl;
}

void WriteMat(myMat Mat) {
  if (Mat.m <= 0) {
    std::cout << "NULL Matrix" << std::endl;
    return;
  }
  for (int i = 0; i < Mat.m; ++i) {
    for (int j = 0; j < Mat.n; ++j) std::cout << "   " << Mat[i][j];
    std::cout << std::endl;
  }
}

void WriteMat(int w, myMat Mat) {
  if (Mat.m <= 0) {
    std::cout << "NULL Matrix" << std::endl;
    return;
  }
  for (int i = 0; i < Mat.m; ++i) {
    for (int j = 0; j < Mat.n; ++j) {
      std::cout << ' ';
      writeRightAligned(w, Mat[i][j]);
    }
    std::cout << std::endl;
  }
}

void ReadMat(myMat& Mat) {
  std::cout << "Input data for (" << Mat.m << ", " << Mat.n << ") matrix" << std::endl;
  // An ordinary formatted read per element, written through the range-tested
  // access; the stream state is deliberately not tested.
  for (int i = 0; i < Mat.m; ++i)
    for (int j = 0; j < Mat.n; ++j) std::cin >> Mat[i][j];
}

}  // namespace myLib
