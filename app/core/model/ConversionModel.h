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
/// parsed document takes several times the text in memory. 256 MiB holds the
/// scores of a variable of about 3,500 categories; a larger file is refused.
inline constexpr std::uint64_t kMaxModelBytes = std::uint64_t{256} << 20;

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
/// table that cannot be saved does: the report is whole by then.
void saveModel(const ConversionModel& model, const std::filesystem::path& target);
/// The same for a target claimed before the run (OutputTarget): a device is
/// written in place.
void saveModel(const ConversionModel& model, OutputTarget& target);

/// The model in the JSON text `text`, read from the file `name` (for
/// messages). Refuses, with a ModelError naming the file and the fault, text
/// that is not JSON, nests deeper than kMaxModelDepth, is another format or a
/// newer version, lacks a field or has one of the wrong type or shape (weights
/// not p rows of the components, scores not p rows, counts that do not sum to
/// the cases), holds a number that is not finite, or asks for more than one
/// run takes on (Limits.h: categories, the estimated work).
ConversionModel parseModel(std::string_view text, const std::filesystem::path& name);

/// Reads the model file `path`: refused by its size (kMaxModelBytes) before
/// anything is parsed, then parseModel. Raises ModelError.
ConversionModel readModel(const std::filesystem::path& path);

}  // namespace dravik

#endif  // APP_CORE_MODEL_CONVERSIONMODEL_H
