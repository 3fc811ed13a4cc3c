// The advice a message gives that names an option a run takes by name: what
// to do about what the message found. The batch command words it with the
// option; a window, which sets the same option with a control of its own,
// words it with that control (frontend/WindowAdvice.h). A message composes
// its advice through advice(), so that the front end that shows the message
// decides the words and the message's other words stay as they are.
#ifndef APP_CORE_TEXT_ADVICE_H
#define APP_CORE_TEXT_ADVICE_H

#include <string>
#include <string_view>

namespace dravik {

/// Every advice a message gives, one each.
enum class Advice {
  MarkMissingValues,  // a field that looks like a missing-value mark: name the marks
  SaveTableAsCsv,     // a table too large for a worksheet: save it as CSV instead
  KeepTextsAsText,    // a text a spreadsheet takes for a formula: save a workbook
  DeclareKind,        // a CSV column inferred categorical that cannot be: declare its kind
  ReadAsCsv,          // a file read as sectioned text that looks like a CSV file
  ReadAsNumbers,      // CSV columns inferred categorical for their whole numbers: declare them
                      // numeric (the detail: the declarations, "age=numeric,size=numeric")
  ReadAsUtf8,         // a file read as code page 932 that looks like UTF-8 without a mark
};

/// The words of one advice: the option it names (text/OptionNames.h) and its
/// wording with "%1" where that option goes, for the batch command; and its
/// wording with "%1" where the window's control for the option goes (the
/// option's name, for an option no window has), in English (a window
/// translates it, and the control's text, to its language). "%2", where an
/// advice has it, is the advice's detail.
struct AdviceWords {
  const char* option;
  const char* batch;
  const char* window;
};
const AdviceWords& adviceWords(Advice advice);

/// How a front end words advice.
class AdviceWording {
 public:
  virtual ~AdviceWording() = default;
  /// The advice `advice` with its detail `detail` in the front end's words (UTF-8).
  virtual std::string words(Advice advice, std::string_view detail) const = 0;
};

/// `advice` as the front end of this process words it: the batch command's
/// words (adviceWords(advice).batch with the option's name) unless a front end
/// made its own wording the one in use.
std::string advice(Advice advice, std::string_view detail = {});

/// The batch command's words of `advice` with its detail `detail`.
std::string batchAdvice(Advice advice, std::string_view detail = {});

/// `wording` with "%1" replaced by `first` and "%2" by `second`.
std::string placedAdvice(std::string wording, std::string_view first, std::string_view second);

/// Makes `wording` the wording advice() uses while this object lives, and
/// the one in use before it again afterwards. Made before any run starts and
/// left after every run has ended: a run's thread reads it as it composes its
/// messages.
class UseAdviceWording {
 public:
  explicit UseAdviceWording(const AdviceWording& wording);
  ~UseAdviceWording();
  UseAdviceWording(const UseAdviceWording&) = delete;
  UseAdviceWording& operator=(const UseAdviceWording&) = delete;

 private:
  const AdviceWording* before_;
};

}  // namespace dravik

#endif  // APP_CORE_TEXT_ADVICE_H
