// Console output of vectors and matrices and console input of matrices.
#ifndef MYLIB_CONSOLE_H
#define MYLIB_CONSOLE_H

#include "myLib/matrix.h"

namespace myLib {

// Numbers are written in std::cout's current floating-point format, which no
// routine here changes (by default: general notation, six significant digits,
// so 1e-7 prints as 1e-07). Every line ends with std::endl (newline and flush).
// The writers take copies, so the caller's object is never changed.

/// One line: each element after three blanks, or "Null Vector" when empty.
void WriteVec(myVec Vec);
/// One line: each element right-aligned in `w` characters with blanks, nothing
/// between elements (a number wider than `w` is written in full, so numbers can
/// touch; `w` <= 0 adds no fill), or "Null Vector" when empty.
void WriteVec(int w, myVec Vec);
/// One line per row: each element after three blanks, or "NULL Matrix" when
/// the matrix has no rows.
void WriteMat(myMat Mat);
/// One line per row: each element after one blank, right-aligned in `w`
/// characters, or "NULL Matrix" when the matrix has no rows.
void WriteMat(int w, myMat Mat);
/// Writes the line "Input data for (m, n) matrix", then reads m*n numbers from
/// standard input with ordinary formatted reads, row 0 first (white space and
/// newlines between them do not matter). The stream state is not tested, so a
/// failed read follows the stream's rules: text that is not a number stores 0.0
/// and fails the stream; once the input is exhausted or the stream has failed,
/// the remaining elements keep their values. An empty matrix gets the prompt
/// with 0 and 0 and no reads.
void ReadMat(myMat& Mat);

}  // namespace myLib

#endif  // MYLIB_CONSOLE_H
