// A zip archive read member by member (minizip's unzip over a descriptor of
// our own), with every member's size held to a bound: the container of an
// Excel workbook.
#ifndef APP_CORE_INPUT_ZIPARCHIVE_H
#define APP_CORE_INPUT_ZIPARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/cost/Limits.h"

namespace dravik {

/// An open zip archive. The file is opened from the UTF-16 form of its name on
/// Windows (openFileForReading) and read through a table of file functions
/// that minizip calls, so that minizip never opens a file by name. One member
/// at a time is open for reading.
///
/// Bounds: the file is at most `maxBytes` bytes (the input bound); a member is
/// refused before it is unpacked when its directory entry declares more than
/// `maxBytes` bytes unpacked, and while it is read no more than its declared
/// size is unpacked (minizip stops there), so that a member whose header lies
/// about its size cannot unpack more either: a zip bomb costs the time of its
/// declared size at most. A member that unpacks to fewer bytes than it
/// declares, or whose CRC-32 does not match, is refused as damaged.
///
/// Every failure raises InputError (app/core/input/InputError.h) naming the
/// file and, where one is at fault, the member.
class ZipArchive {
 public:
  /// Opens `path` and reads the archive's directory. Raises InputError when
  /// the file cannot be opened, is a directory, is larger than `maxBytes`, is
  /// an Excel 97-2003 or password-protected workbook (a compound file, which
  /// is no zip archive), is no zip archive, or has more than kMaxZipMembers
  /// members.
  explicit ZipArchive(std::filesystem::path path, std::uint64_t maxBytes = kMaxInputBytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Whether the archive holds the member `name` (ASCII letters compared
  /// without regard to case). Closes the member open for reading, if any
  /// (minizip looks the name up from its one current member).
  bool has(std::string_view name);

  /// The members an archive may hold: an Office document has tens; the bound
  /// keeps a hostile directory from costing more than a moment to search.
  static constexpr std::int64_t kMaxZipMembers = 100000;

  /// One member, open for reading. At most one is open at a time: opening
  /// another closes this one, which then reads nothing more.
  class Member {
   public:
    ~Member();
    Member(Member&& other) noexcept;
    Member& operator=(Member&&) = delete;
    Member(const Member&) = delete;

    /// The member's name as it was asked for.
    const std::string& name() const { return name_; }
    /// The archive's file, for messages.
    const std::filesystem::path& archivePath() const { return archive_->path(); }
    /// The unpacked size its directory entry declares (at most the bound).
    std::uint64_t declaredSize() const { return declared_; }

    /// Unpacks up to `size` bytes into `data`: the bytes given, 0 at the end
    /// of the member once its size and CRC-32 are checked. Raises InputError
    /// for a damaged member or a failed read of the file.
    std::size_t read(char* data, std::size_t size);

    /// The whole member (at most its declared size, which the bound holds).
    std::string readAll();

   private:
    friend class ZipArchive;
    Member(ZipArchive& archive, std::string name, std::uint64_t declared, std::uint64_t serial);
    [[noreturn]] void fail(const std::string& problem) const;

    ZipArchive* archive_;
    std::string name_;
    std::uint64_t declared_;
    std::uint64_t serial_;  // which opening of the archive's current member this is
    std::uint64_t unpacked_ = 0;
    bool done_ = false;
  };

  /// Opens the member `name` (found as has() finds it). Raises InputError
  /// when there is none, when it declares more than the bound, is encrypted,
  /// is compressed other than stored or deflated, or cannot be opened.
  Member open(std::string_view name);

  /// The open file as minizip reads it (ZipArchive.cpp).
  struct Source;

 private:
  [[noreturn]] void fail(const std::string& problem) const;
  void closeCurrent();

  std::filesystem::path path_;
  std::uint64_t maxBytes_;
  std::unique_ptr<Source> source_;
  void* zip_ = nullptr;  // minizip's unzFile
  std::uint64_t openSerial_ = 0;
  bool memberOpen_ = false;
};

/// A byte count as messages give it: "2 GiB" for whole gibibytes, else
/// "1,234,567 bytes".
std::string byteCountText(std::uint64_t bytes);

}  // namespace dravik

#endif  // APP_CORE_INPUT_ZIPARCHIVE_H
