// The fitted conversion of a completed run, kept so that new cases can be
// converted with the very same parameters: what each variable was fitted
// with, saved as a JSON model file and read back, refusing any file that is
// not a sound model of this program.
#ifndef APP_CORE_MODEL_CONVERSIONMODEL_H
#define APP_CORE_MODEL_CONVERSIONMODEL_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cases/InputView.h"
#include "app/core/cost/RunCost.h"
#include "app/core/input/MissingValues.h"
#include "app/core/output/OutputTarget.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// The model file a run saves, as its messages name it.
inline constexpr RunFile kModelFile{"the model file", "model file"};

/// The format name a model file carries, and the newest version this program
/// reads and the one it writes.
inline constexpr std::string_view kModelFormat = "dravik-conversion-model";
inline constexpr int kModelVersion = 2;

/// Largest model file read, in bytes, checked before anything is parsed: the
/// parsed values take up to kModelTreeBytesPerByte times the text in memory.
/// 256 MiB holds the scores of a variable of about 3,100 categories (27.6
/// bytes a score); a larger file is refused, and is not saved.
inline constexpr std::uint64_t kMaxModelBytes = std::uint64_t{256} << 20;

/// The most memory the values of a model file may take while it is read, as
/// the reader counts them (JsonTreeBounds::maxTreeBytes): a base and so much
/// a byte of the file. A model as this program writes it takes about 1.2
/// bytes a byte (a score's 16 bytes, twice for the room its row grows into,
/// for some 27 bytes of text); a file of empty lists, zeros or empty objects
/// took up to 45, and is refused as its values pass the bound. Any model up
/// to the base's worth of values reads whatever its layout.
inline constexpr std::uint64_t kModelTreeBaseBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kModelTreeBytesPerByte = 4;

/// How far a model's numbers may stray from the identities a fit satisfies
/// (each component's scores of mean 0 and variance 1 over the counts, its
/// eigenvalue the counts' squared lengths of its scores over the cases, its
/// scores the centred weights scaled by its eigenvalue), on the unit scale of
/// the scores. Fits of 2 to 2,000 categories kept them to within 4e-13; a
/// file whose numbers were changed by hand is refused.
inline constexpr double kModelTolerance = 1e-6;

/// Most arrays and objects one array or object of a model file lies within
/// (a row of scores lies within the table of scores, its variable, the list
/// of variables and the document): a deeper file is not a model and is
/// refused as it is parsed, before it nests any further.
inline constexpr int kMaxModelDepth = 4;

/// A model file that cannot be read or written, or that is not a sound model;
/// what() names the file and says what is wrong.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A fitted conversion: per input variable, in input order, what it was
/// fitted with (VariableFit: kind, label, the numeric mean, sd and scale, the
/// categorical counts, components, eigenvalues, weights and scores), and the
/// number of cases fitted.
struct ConversionModel {
  std::string toolVersion;        // the program that fitted it
  std::int32_t cases = 0;         // the cases it was fitted on
  std::vector<VariableFit> fits;  // one per input variable; columns and firstColumn unset
  // The missing-value marks and policies it was fitted with, which every
  // conversion with it uses. A categorical variable whose missing cases were
  // a category of their own keeps that category as its last (missingScoreRow
  // p - 1); its input declares one category fewer.
  MissingValues missing;
  /// The form of the input it was fitted on (version 2: a CSV file); empty
  /// for the sectioned file, whose model is written as version 1.
  InputForm input;
  /// Each variable's level texts in code order (version 2), by which a
  /// conversion with the model matches a new file's texts; empty for the
  /// variables that are not categorical and for the sectioned file's.
  std::vector<std::vector<std::string>> levels;
};

/// The least bytes one score or weight of a model takes as the writer lays it
/// out: its line's indentation and comma (8 bytes) and a shortest double of
/// 15 or more significant digits (16 and more; fits of 251 to 2,000
/// categories took 27.6 bytes a score).
inline constexpr double kModelBytesPerScoreAtLeast = 24.0;
/// The categories of one variable whose model is read back (kMaxModelBytes
/// over kModelBytesPerScoreAtLeast a score, rounded down to a round number).
inline constexpr int kModelCategoriesAtMost = 3300;

/// The least bytes of the model of a run of these declared category counts
/// (`missingCategory`: missing values may be a category of their own): the
/// scores, and the weights up to 250 categories, of p - 1 components each.
double modelBytesAtLeast(const std::vector<std::int32_t>& categoryCounts, bool missingCategory);

/// Refuses, before the report is created, a model of results of `shape` that
/// would be larger than kMaxModelBytes, which no run could read (ModelError
/// naming `target`). Returns the seconds of saving it: none worth counting.
double refuseModelBeyondLimits(const std::filesystem::path& target, const ResultsShape& shape);

/// The model of a completed run's `results`, fitted with `missing`.
ConversionModel modelOf(const ResultsModel& results, const MissingValues& missing);

/// The categories that the input of a model's categorical variable declares:
/// its categories, less the missing values' own category if it has one.
int declaredCategories(const CategoricalFit& fit);

/// The model as the JSON text of a model file (UTF-8, one line per variable
/// field, numbers as a short text that reads back as the same double: the
/// digits of nlohmann-json's Grisu2, as model files have always had them; of
/// 4 million doubles of random bits 0.14% differ from the shortest such text,
/// most by a digit more).
std::string modelJson(const ConversionModel& model);

/// Writes the model file `target` through a temporary file in its folder that
/// is renamed over it once it is complete: a failure leaves no half file and
/// an existing file of that name intact. The text goes out in chunks of 64 KiB
/// as it is composed; memory beyond the model is one chunk, and a failing
/// allocation is a std::bad_alloc like any other. Raises an OutputError, as a results
/// table that cannot be saved does: the report is whole by then. A model
/// whose text passes kMaxModelBytes is not put in place (OutputError): no run
/// could read it.
void saveModel(const ConversionModel& model, const std::filesystem::path& target);
/// The same for a target claimed before the run (OutputTarget): a device is
/// written in place.
void saveModel(const ConversionModel& model, OutputTarget& target);

/// The model in the JSON text `text`, read from the file `name` (for
/// messages). Refuses, with a ModelError naming the file and the fault, text
/// that is not JSON, nests deeper than kMaxModelDepth, holds values beyond
/// kModelTreeBaseBytes and kModelTreeBytesPerByte a byte, is another format
/// or a newer version (as soon as they are read where the file begins with
/// them), lacks a field or has one of the wrong type or shape (weights not p
/// rows of the components, scores not p rows, counts that do not sum to the
/// cases), holds a number that is not finite or a spread that is not 0 or
/// normal, numbers that stray from a fit's identities (kModelTolerance), or
/// asks for more than one run takes on (Limits.h: categories, the estimated
/// work).
ConversionModel parseModel(std::string_view text, const std::filesystem::path& name);

/// Reads the model file `path`: refused by its size (kMaxModelBytes) before
/// anything is parsed, then parseModel. Raises ModelError.
ConversionModel readModel(const std::filesystem::path& path);

}  // namespace dravik

#endif  // APP_CORE_MODEL_CONVERSIONMODEL_H
