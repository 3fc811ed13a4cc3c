#include "app/core/input/XmlPart.h"

#include <expat.h>

#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "app/core/input/InputError.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// How much of a part is unpacked and given to expat at a time.
constexpr int kPieceBytes = 64 << 10;

XML_Parser parserOf(void* parser) { return static_cast<XML_Parser>(parser); }

}  // namespace

namespace {

// The local name of expat's NUL-terminated `name`, found in one pass (every
// element and attribute of a sheet goes through here).
std::string_view localNameOf(const char* name, bool& prefixed) {
  const char* local = name;
  const char* p = name;
  for (; *p != '\0'; ++p)
    if (*p == ':') local = p + 1;
  prefixed = local != name;
  return std::string_view(local, static_cast<std::size_t>(p - local));
}

}  // namespace

const char* xmlAttribute(const char** attributes, std::string_view name, bool prefixed) {
  assert(!name.empty());
  for (const char** a = attributes; *a != nullptr; a += 2) {
    // Most attributes differ in their first letter: looked at before the rest.
    if (!prefixed && a[0][0] != name[0]) continue;
    bool hasPrefix = false;
    if (localNameOf(a[0], hasPrefix) == name && hasPrefix == prefixed) return a[1];
  }
  return nullptr;
}

XmlPartParser::XmlPartParser(ZipArchive::Member member, XmlHandler& handler)
    : member_(std::move(member)), handler_(handler), parser_(XML_ParserCreate(nullptr)) {
  if (parser_ == nullptr) throw std::bad_alloc();
  XML_Parser p = parserOf(parser_);
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onCharacters);
  XML_SetStartDoctypeDeclHandler(p, onDoctype);
}

XmlPartParser::~XmlPartParser() { XML_ParserFree(parserOf(parser_)); }

// A handler's exception cannot pass through expat, which is C: it is kept,
// the parse is stopped, and parse() raises it again once expat has returned.
void XmlPartParser::keep(std::exception_ptr fault) {
  if (!fault_) fault_ = std::move(fault);
  static_cast<void>(
      XML_StopParser(parserOf(parser_), XML_FALSE));  // fails only when stopped already
}

void XmlPartParser::onStart(void* self, const char* name, const char** attributes) {
  auto& parser = *static_cast<XmlPartParser*>(self);
  try {
    bool prefixed = false;
    parser.handler_.startElement(localNameOf(name, prefixed), attributes);
  } catch (...) {
    parser.keep(std::current_exception());  // raised again by parse()
  }
}

void XmlPartParser::onEnd(void* self, const char* name) {
  auto& parser = *static_cast<XmlPartParser*>(self);
  try {
    bool prefixed = false;
    parser.handler_.endElement(localNameOf(name, prefixed));
  } catch (...) {
    parser.keep(std::current_exception());  // raised again by parse()
  }
}

void XmlPartParser::onCharacters(void* self, const char* text, int length) {
  auto& parser = *static_cast<XmlPartParser*>(self);
  try {
    parser.handler_.characters(std::string_view(text, static_cast<std::size_t>(length)));
  } catch (...) {
    parser.keep(std::current_exception());  // raised again by parse()
  }
}

void XmlPartParser::onDoctype(void* self, const char*, const char*, const char*, int) {
  auto& parser = *static_cast<XmlPartParser*>(self);
  parser.doctype_ = true;
  static_cast<void>(XML_StopParser(parserOf(parser.parser_), XML_FALSE));  // not stopped before
}

void XmlPartParser::pause() {
  // Fails only when the parse is stopped or suspended already: either way it
  // does not go on.
  static_cast<void>(XML_StopParser(parserOf(parser_), XML_TRUE));
}

void XmlPartParser::failXml() {
  XML_Parser p = parserOf(parser_);
  const std::string part = "the part " + quotedText(member_.name()) + " of the workbook";
  if (doctype_)
    throw InputError(member_.archivePath(), 0,
                     part + " declares a document type, which a workbook's parts never do");
  const XML_Error code = XML_GetErrorCode(p);
  if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  const char* what = XML_ErrorString(code);
  throw InputError(member_.archivePath(), 0,
                   "the file is damaged: " + part + " is not well-formed XML (line " +
                       std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(p) + 1) +
                       "): " + (what != nullptr ? what : "unknown error"));
}

bool XmlPartParser::parse() {
  XML_Parser p = parserOf(parser_);
  for (;;) {
    XML_Status status;
    if (suspended_) {
      suspended_ = false;
      status = XML_ResumeParser(p);
    } else {
      if (finished_) return false;
      void* piece = XML_GetBuffer(p, kPieceBytes);
      if (piece == nullptr) throw std::bad_alloc();
      const std::size_t got = member_.read(static_cast<char*>(piece), kPieceBytes);
      lastPiece_ = got == 0;
      status = XML_ParseBuffer(p, static_cast<int>(got), lastPiece_ ? XML_TRUE : XML_FALSE);
    }
    if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
    if (status == XML_STATUS_ERROR) failXml();
    if (status == XML_STATUS_SUSPENDED) {
      suspended_ = true;
      return true;
    }
    if (lastPiece_) {
      finished_ = true;
      return false;
    }
  }
}

void parseXmlPart(ZipArchive::Member member, XmlHandler& handler) {
  XmlPartParser parser(std::move(member), handler);
  while (parser.parse()) {
  }
}

}  // namespace dravik
