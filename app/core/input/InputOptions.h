// How a run is asked to read its input: the format, a CSV file's delimiter,
// the text's encoding and the variables' declared kinds.
#ifndef APP_CORE_INPUT_INPUTOPTIONS_H
#define APP_CORE_INPUT_INPUTOPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "app/core/input/KindDeclarations.h"
#include "app/core/input/StatKinds.h"
#include "app/core/text/EncodingChoice.h"

namespace dravik {

/// How the input is to be read; the defaults read every file as before.
struct InputOptions {
  /// The format's name (InputFormatRow::name); empty: by the file's name
  /// (.csv and .tsv are CSV), else the sectioned file.
  std::string format;
  /// A CSV file's field delimiter; 0: a tab for a .tsv file, else a comma.
  char delimiter = 0;
  /// The text's encoding: a byte-order mark decides, then the format's rule
  /// (valid UTF-8 for a CSV file), else code page 932; or the one asked for.
  EncodingRequest encoding = EncodingRequest::Detect;
  /// Another encoding named with --encoding ("windows-1252"), as iconv names
  /// it: taken for an SPSS or Stata file's texts only, refused for a text file.
  std::string otherEncoding;
  /// The variables' kinds as declared (--kinds); the others are inferred
  /// from the data by formats whose files declare none (CSV).
  std::optional<KindDeclarations> kinds;
  /// Whether a CSV file's kinds are read from the kinds file beside it
  /// (survey.kinds.csv beside survey.csv) when none are declared, and the
  /// variables whose kind was inferred are counted in a warning that names
  /// that file (the windows, which have no --kinds).
  bool kindsBesideInput = false;
  /// Set by a run that converts with a model: the model's variables, in its
  /// order, with their kinds and level texts (codes 1..p for a model of the
  /// sectioned file). A CSV file's columns are then matched to them by label
  /// and its fields to their levels by text, whatever the file's order.
  std::optional<std::vector<KindDeclaration>> modelVariables;
  /// An Excel workbook's sheet (--sheet); empty: its first worksheet.
  std::string sheet;
  /// What an SPSS or Stata file's user-missing codes of a categorical
  /// variable become (--user-missing).
  UserMissingLevels userMissing = UserMissingLevels::Missing;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTOPTIONS_H
