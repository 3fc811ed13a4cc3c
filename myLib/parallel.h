// Worker threads of myLib's eigen-solver: the row updates of a step that do
// not depend on each other are split over them. Each row is computed by the
// same operations in the same order whichever thread takes it, so the results
// are the same bits for every thread count.
#ifndef MYLIB_PARALLEL_H
#define MYLIB_PARALLEL_H

#include <functional>

namespace myLib {

/// Sets the number of threads that the eigen-solver (the reflector products
/// of Householder, the sweeps of QL_decom and the eliminations of calcVec)
/// uses, the calling thread included: 1 runs everything on the calling
/// thread; a count below 1 means the default; counts above 64 are taken as
/// 64. The default, in force until this is called, is the number in the
/// environment variable DRAVIK_THREADS when it holds one from 1 (for
/// measurements of a program that has no option for it), and otherwise the
/// machine's cores (std::thread::hardware_concurrency(), 1 when unknown).
/// Takes effect at the next step that splits its rows; call it while no
/// decomposition is running. Results do not depend on it.
void setWorkerThreads(int count);

/// The thread count in use (at least 1).
int workerThreads();

/// Sets the least number of multiply-adds for which splitRows gives a part to
/// another thread; a value <= 0 restores the default: 8 million (about two
/// milliseconds of work, so that no step of a matrix of up to 250 rows
/// splits, since there splitting was measured to cost more than it saves),
/// or the number in the environment variable DRAVIK_MIN_PART_COST when it
/// holds a positive one. For tests, which make every step split, and for
/// measurements.
void setMinimumPartCost(double cost);

/// The number of parts splitRows would split `rows` rows of `rowCost` each
/// into now (1: the calling thread alone).
int splitParts(int rows, double rowCost);

/// Calls body(first, stride) for parts that together cover rows
/// begin..end-1 once each, on up to workerThreads() threads, and returns when
/// all have returned; a part takes the rows first, first + stride, ... below
/// end (stride is the part count: rows are dealt out by their index modulo
/// it, so that with the same part count a row goes to the same thread step
/// after step and stays in that core's cache). `rowCost` is about the number
/// of multiply-adds of one row: the split has at most one part for each
/// minimum part cost of work, and a split into one part, or one while another
/// thread is splitting its rows, is the call body(begin, 1) on the calling
/// thread. `body` must not throw.
void splitRows(int begin, int end, double rowCost,
               const std::function<void(int first, int stride)>& body);

}  // namespace myLib

#endif  // MYLIB_PARALLEL_H
