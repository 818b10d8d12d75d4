#pragma once
// The app's persistent data folder and the packaged assets folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

class Files {
 public:
  // An empty data folder keeps no files: writes, removals and renames fail with "no data folder".
  Files(std::string data_dir, std::string assets_dir);
  // SDL's preference path for the app: $XDG_DATA_HOME/quillo (else ~/.local/share/quillo) on the
  // desktop, the app's own storage on a phone.
  static std::string default_data_dir();

  const std::string& data_dir() const { return data_; }
  const std::string& assets_dir() const { return assets_; }
  std::string data_path(const std::string& name) const { return data_ + "/" + name; }
  // With no assets folder, names are read as they are: inside the app package on a phone.
  std::string asset_path(const std::string& name) const { return assets_.empty() ? name : assets_ + "/" + name; }

  bool ensure_data_dir(std::string* error = nullptr) const;
  bool exists(const std::string& path) const;
  // A plain file (a folder of that name is none).
  bool is_file(const std::string& path) const;
  // Full paths of the entries of a folder, in the order the file system gives them.
  std::vector<std::string> list(const std::string& dir) const;
  std::optional<std::vector<uint8_t>> read(const std::string& path, std::string* error = nullptr) const;
  std::optional<std::string> read_text(const std::string& path, std::string* error = nullptr) const;
  // A packaged file by its name under the assets folder ("MyData.json", "fotos/cat.png"). Goes
  // through SDL_RWops, which on Android reads inside the app package.
  std::optional<std::vector<uint8_t>> read_asset(const std::string& name, std::string* error = nullptr) const;
  std::optional<std::string> read_asset_text(const std::string& name, std::string* error = nullptr) const;
  // Writes a temporary file beside the target ("<target>.tmp", locked while it is written),
  // flushes it and renames it over the target: the old file stays whole when anything fails.
  bool write_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr) const;
  bool remove(const std::string& path, std::string* error = nullptr) const;
  // A write that was interrupted (the app killed, the power lost) leaves its temporary file in
  // the data folder. Those no running write holds are removed; returns their names.
  std::vector<std::string> remove_abandoned_temporaries() const;
  bool rename(const std::string& from, const std::string& to, std::string* error = nullptr) const;
  // Copies a file over `to` (replacing it); the copy goes through a temporary file, so a failed
  // copy leaves no half-written target.
  bool copy(const std::string& from, const std::string& to, std::string* error = nullptr) const;
  // Copies only when nothing lies at `to` yet; false (with a reason) when something does.
  bool copy_no_replace(const std::string& from, const std::string& to, std::string* error = nullptr) const;
  // A folder and its missing parents; true when it exists afterwards.
  bool create_folder(const std::string& path, std::string* error = nullptr) const;

 private:
  std::string data_;
  std::string assets_;
};

}  // namespace quillo
