// The XML parts of a workbook, parsed as they are unpacked (expat), with the
// events handed to a handler: no document tree is built, so a sheet of any
// length is parsed in the memory of one piece of its text.
#ifndef APP_CORE_INPUT_XMLPART_H
#define APP_CORE_INPUT_XMLPART_H

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "app/core/input/ZipArchive.h"

namespace dravik {

/// What the parse of a part calls. Element and attribute names come without
/// their namespace prefix ("x:row" is "row"), as the parts of a workbook are
/// written with and without prefixes. A handler may raise (InputError for the
/// content of the part): the parse stops and raises it again from parse().
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  /// An element begins; `attributes` is expat's list, name and value
  /// alternating and ending with nullptr (see xmlAttribute).
  virtual void startElement(std::string_view name, const char** attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  /// Text between tags, in UTF-8, in one or more pieces.
  virtual void characters(std::string_view text) = 0;
};

/// The value of the attribute whose name without its prefix ("r:id" is "id")
/// is `name` (not empty), or nullptr when there is none. `prefixed` asks for an attribute with a
/// prefix
/// (`r:id`, not `id`), as the relationship of a sheet is written.
const char* xmlAttribute(const char** attributes, std::string_view name, bool prefixed = false);

/// One XML part of a workbook, parsed piece by piece as it is unpacked.
/// A document type declaration is refused (a workbook's parts have none, and
/// it is what entity expansions would need); expat's own limits hold the rest.
class XmlPartParser {
 public:
  /// Parses `member` for `handler`; messages name the archive's file and the member.
  XmlPartParser(ZipArchive::Member member, XmlHandler& handler);
  ~XmlPartParser();
  XmlPartParser(const XmlPartParser&) = delete;
  XmlPartParser& operator=(const XmlPartParser&) = delete;

  /// Parses on until a handler calls pause() (true) or the part has ended
  /// (false; the part was well-formed XML to its end). Raises InputError for
  /// XML that is not well-formed, naming the part, line and column, and again
  /// whatever a handler raised.
  bool parse();

  /// Called from a handler: parse() returns after the current event, and the
  /// next parse() goes on from there. The text of the event's arguments is
  /// gone by then; what the handler kept is its own.
  void pause();

  /// The part being parsed.
  const std::string& partName() const { return member_.name(); }

 private:
  static void onStart(void* self, const char* name, const char** attributes);
  static void onEnd(void* self, const char* name);
  static void onCharacters(void* self, const char* text, int length);
  static void onDoctype(void* self, const char* name, const char* systemId, const char* publicId,
                        int hasInternalSubset);
  void keep(std::exception_ptr fault);
  [[noreturn]] void failXml();

  ZipArchive::Member member_;
  XmlHandler& handler_;
  void* parser_;  // expat's XML_Parser
  std::exception_ptr fault_;
  bool suspended_ = false;
  bool lastPiece_ = false;
  bool finished_ = false;
  bool doctype_ = false;
};

/// Parses the whole of `member` for `handler`.
void parseXmlPart(ZipArchive::Member member, XmlHandler& handler);

}  // namespace dravik

#endif  // APP_CORE_INPUT_XMLPART_H
