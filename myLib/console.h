// Console output of vectors and matrices and console input of matrices.
#ifndef MYLIB_CONSOLE_H
#define MYLIB_CONSOLE_H

#include "myLib/matrix.h"

namespace myLib {

/// One line: each element after three blanks, or "Null Vector" when empty.
void WriteVec(myVec Vec);
/// One line: each element right-aligned in `w`, or "Null Vector" when empty.
void WriteVec(int w, myVec Vec);
/// One line per row: each element after three blanks, or "NULL Matrix".
void WriteMat(myMat Mat);
/// One line per row: each element after one blank, right-aligned in `w`.
void WriteMat(int w, myMat Mat);
/// Writes the prompt "Input data for (m, n) matrix" and reads m*n numbers from
/// standard input, row by row.
void ReadMat(myMat& Mat);

}  // namespace myLib

#endif  // MYLIB_CONSOLE_H
