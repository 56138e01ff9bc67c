#include "core/files/file_manager.h"

#include <cctype>
#include <vector>

#include "core/base/error_report.h"
#include "core/files/host_path.h"
#include "core/base/memory.h"
#include "core/files/package.h"
#include "core/text/split_path.h"

namespace zv {

file_manager* file_manager::instance = nullptr;

namespace {

constexpr int path_max = 259;       // record path, level folder, root
constexpr int extension_max = 9;
constexpr int path_line_max = 263;
constexpr int file_key_max = 40;    // what a packed_name holds

bool error_loading_file_flag = false;

pooled_string upper(const char* text) {
  pooled_string s(text);
  s.to_upper();
  return s;
}

pooled_string upper(const pooled_string& text) {
  pooled_string s(text);
  s.to_upper();
  return s;
}

pooled_string cut(const pooled_string& s, int n) { return s.length() > n ? pooled_string(s.c_str(), n) : s; }

// Room for size bytes and a terminating zero (mem_alloc fills with zeros).
std::unique_ptr<uint8_t[], mem_block_deleter> whole_file_block(int32_t size) {
  return std::unique_ptr<uint8_t[], mem_block_deleter>(static_cast<uint8_t*>(mem_alloc(size + 1)));
}

}  // namespace

bool get_short_read_flag() { return error_loading_file_flag; }

void mem_block_deleter::operator()(uint8_t* block) const { mem_free(block); }

file_manager::file_manager(const file_manager_modes& modes)
    : package_mode_(modes.run_from_stashes), catalog_mode_(modes.build_stashes) {
  handles_.reserve(2048);
  error_loading_file_flag = false;
  instance = this;
}

file_manager::~file_manager() {
  if (catalog_mode_) catalog_step();
  free_all();
  if (instance == this) instance = nullptr;
}

// ---- records and resolution ----

file_record& file_manager::find_or_make(const pooled_string& name, const pooled_string& hint, bool packages) {
  // Longer names would be cut when packed, and two files would share one record.
  if (name.length() > file_key_max) {
    fatal_errorf("File name '%s' is longer than %d characters", name.c_str(), file_key_max);
  }
  const packed_name key = packed_name::from_string(name);
  auto it = records_.find(key);
  if (it != records_.end()) {
    file_record& rec = it->second;
    if (!(rec.flags & file_found) || (packages && !(rec.flags & file_in_package))) {
      rec.path = cut(hint, path_max);
      rec.flags &= static_cast<uint8_t>(~file_resolved);
    }
    return rec;
  }
  file_record rec;
  rec.name = key;
  path_parts parts;
  split_path(parts, name);
  rec.extension = cut(parts.extension, extension_max);
  rec.path = cut(hint, path_max);
  rec.package = current_package_;
  return records_.emplace(key, std::move(rec)).first->second;
}

pooled_string file_manager::disk_path(const file_record& rec) const {
  const pooled_string name(rec.name.c_str());
  const pooled_string relative = rec.path + name;
  return root_ + pooled_string(confined_data_path(relative.c_str(), name.c_str()).c_str());
}

bool file_manager::try_locate(file_record& rec, bool packages, os_file* keep) {
  rec.flags &= static_cast<uint8_t>(~file_found);
  if (packages) {
    if (rec.package < 0 || rec.package >= package_count()) return false;
    const pooled_string name(rec.name.c_str());
    int32_t entry = packages_[0]->find_entry(name, rec.path);
    if (entry >= 0) {
      rec.index = entry;
      rec.package = 0;
      rec.flags |= file_found | file_in_package | file_in_shared;
      return true;
    }
    entry = packages_[static_cast<size_t>(rec.package)]->find_entry(name, rec.path);
    if (entry < 0) return false;
    rec.index = entry;
    rec.flags |= file_found | file_in_package;
    return true;
  }
  os_file probe;
  os_file& file = keep ? *keep : probe;
  file.open(disk_path(rec), os_open_read);
  if (!file.is_open()) return false;
  rec.flags |= file_found;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
  if (keep == nullptr) file.close();
  return true;
}

bool file_manager::resolve(file_record& rec, bool packages, bool hint_only, os_file* keep) {
  rec.flags |= file_resolved;
  if (try_locate(rec, packages, keep)) return true;
  if (hint_only) return false;
  auto group = groups_.find(packed_name::from_string(rec.extension));
  if (group == groups_.end()) return false;
  for (const pooled_string& entry : group->second) {
    pooled_string path = entry.c_str()[0] == '-' ? level_folder_ : pooled_string();
    path.append(entry.c_str() + 1);
    rec.path = cut(path, path_max);
    if (try_locate(rec, packages, keep)) return true;
  }
  return false;
}

// ---- handles ----

int32_t file_manager::open_core(const pooled_string& name, const pooled_string& hint, bool packages) {
  file_record& rec = find_or_make(name, hint, packages);
  if (rec.flags & file_in_use) return -1;
  const auto number = static_cast<int32_t>(handles_.size());
  if (packages) {
    if (!(rec.flags & file_resolved)) resolve(rec, true, false, nullptr);
    if (!(rec.flags & file_found) || !(rec.flags & file_in_package)) return -1;
    auto handle = std::make_unique<package_file_handle>();
    handle->is_open = true;
    handle->in_package = true;
    handle->record = rec.name;
    handle->owner = packages_[static_cast<size_t>(rec.package)].get();
    handle->entry = rec.index;
    handle->owner->open_entry(rec.index);
    handles_.push_back(std::move(handle));
    rec.flags |= file_opened | file_in_use | file_used | file_in_package;
    return number;
  }
  auto handle = std::make_unique<disk_file_handle>();
  resolve(rec, false, false, &handle->file);
  if (!(rec.flags & file_found)) return -1;
  handle->is_open = true;
  handle->record = rec.name;
  rec.index = number;
  handles_.push_back(std::move(handle));
  rec.flags |= file_opened | file_in_use | file_used;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
  return number;
}

int32_t file_manager::open_packed(const packed_name& name, const pooled_string& hint) {
  const pooled_string n(name.c_str());
  const pooled_string h = upper(hint);
  if (package_mode_) {
    const int32_t handle = open_core(n, h, true);
    if (handle >= 0) return handle;
  }
  return open_core(n, h, false);
}

int32_t file_manager::open_parts(const path_parts& parts) {
  return open(upper(parts.name + parts.extension).c_str(), parts.directory.c_str());
}

int32_t file_manager::open(const char* name, const char* hint) {
  const pooled_string n = upper(name);
  const pooled_string h = upper(hint);
  if (package_mode_) {
    const int32_t handle = open_core(n, h, true);
    if (handle >= 0) return handle;
  }
  return open_core(n, h, false);
}

file_handle& file_manager::handle_at(int32_t handle, const char* operation) const {
  if (handle < 0 || handle >= handle_count()) {
    fatal_errorf("Bad file handle %d in file_manager::%s", handle, operation);
  }
  return *handles_[static_cast<size_t>(handle)];
}

void file_manager::close(int32_t handle) {
  file_handle& h = handle_at(handle, "close");
  // A second close must not free the name while a newer handle holds it.
  if (!h.is_open) return;
  h.is_open = false;
  if (h.in_package) {
    auto& p = static_cast<package_file_handle&>(h);
    p.owner->close_entry(p.entry);
  } else {
    static_cast<disk_file_handle&>(h).file.close();
  }
  auto it = records_.find(h.record);
  if (it != records_.end()) it->second.flags &= static_cast<uint8_t>(~file_in_use);
}

int32_t file_manager::read(int32_t handle, void* buffer, int32_t count) {
  file_handle& h = handle_at(handle, "read");
  if (h.in_package) {
    auto& p = static_cast<package_file_handle&>(h);
    return p.owner->read(p.entry, buffer, count);
  }
  const int32_t got = static_cast<disk_file_handle&>(h).file.read(buffer, count);
  if (got < count) error_loading_file_flag = true;
  return got;
}

int32_t file_manager::seek(int32_t handle, int32_t offset, int32_t mode) {
  file_handle& h = handle_at(handle, "seek");
  if (h.in_package) {
    auto& p = static_cast<package_file_handle&>(h);
    p.owner->seek(p.entry, offset, mode);
    return static_cast<int32_t>(p.owner->get_position(p.entry));
  }
  return static_cast<disk_file_handle&>(h).file.seek(offset, mode);
}

bool file_manager::is_open(int32_t handle) const {
  return handle >= 0 && handle < handle_count() && handles_[static_cast<size_t>(handle)]->is_open;
}

bool file_manager::at_end(int32_t handle) const {
  const file_handle& h = handle_at(handle, "at_end");
  if (h.in_package) {
    const auto& p = static_cast<const package_file_handle&>(h);
    return p.owner->at_end(p.entry);
  }
  return static_cast<const disk_file_handle&>(h).file.at_end();
}

pooled_string file_manager::get_name(int32_t handle) const {
  const file_handle& h = handle_at(handle, "get_name");
  if (h.in_package) {
    const auto& p = static_cast<const package_file_handle&>(h);
    return p.owner->get_entry_dir(p.entry) + p.owner->get_entry_name(p.entry);
  }
  return static_cast<const disk_file_handle&>(h).file.get_name();
}

int32_t file_manager::get_size(int32_t handle) const {
  const file_handle& h = handle_at(handle, "get_size");
  if (h.in_package) {
    const auto& p = static_cast<const package_file_handle&>(h);
    return p.owner->get_entry_size(p.entry);
  }
  return static_cast<const disk_file_handle&>(h).file.get_size();
}

// ---- whole-file loads and existence ----

void file_manager::load_record(file_record& rec, bool packages) {
  if (!(rec.flags & file_resolved)) resolve(rec, packages, false, nullptr);
  if (!(rec.flags & file_found) || (packages && !(rec.flags & file_in_package))) {
    rec.flags &= static_cast<uint8_t>(~file_in_use);
    return;
  }
  if (packages) {
    package& p = *packages_[static_cast<size_t>(rec.package)];
    const int32_t size = p.get_entry_size(rec.index);
    auto data = whole_file_block(size);
    p.seek(rec.index, 0, 0);
    p.read(rec.index, data.get(), size);
    p.close_entry(rec.index);
    rec.data = std::move(data);
    rec.data_size = size;
    rec.flags |= file_in_memory | file_in_use | file_used | file_in_package;
    return;
  }
  os_file file(disk_path(rec), os_open_read);
  const int32_t size = file.get_size();
  if (size < 0) {
    error_loading_file_flag = true;
    return;
  }
  auto data = whole_file_block(size);
  if (file.read(data.get(), size) != size) {
    error_loading_file_flag = true;
    return;
  }
  rec.data = std::move(data);
  rec.data_size = size;
  rec.flags |= file_in_memory | file_in_use | file_used;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
}

const uint8_t* file_manager::load_core(const pooled_string& name, const pooled_string& hint, bool packages,
                                       int32_t& size) {
  file_record& rec = find_or_make(name, hint, packages);
  if (!(rec.flags & file_in_use)) load_record(rec, packages);
  if ((rec.flags & file_in_memory) && (rec.flags & file_in_use)) {
    size = rec.data_size;
    return rec.data.get();
  }
  size = 0;
  return nullptr;
}

const uint8_t* file_manager::load_packed(const packed_name& name, const pooled_string& hint, int32_t& size) {
  return load(name.c_str(), hint.c_str(), size);
}

const uint8_t* file_manager::load_parts(const path_parts& parts, int32_t& size) {
  return load((parts.name + parts.extension).c_str(), parts.directory.c_str(), size);
}

const uint8_t* file_manager::load(const char* name, const char* hint, int32_t& size) {
  const pooled_string n = upper(name);
  const pooled_string h = upper(hint);
  if (package_mode_) {
    const uint8_t* data = load_core(n, h, true, size);
    if (data != nullptr) return data;
  }
  return load_core(n, h, false, size);
}

void file_manager::release_data(const void* data) { (void)data; }

bool file_manager::exists_core(const pooled_string& name, const pooled_string& hint, bool hint_only, bool packages) {
  file_record& rec = find_or_make(name, hint, packages);
  if (rec.flags & file_in_use) return true;
  if (!(rec.flags & file_resolved)) resolve(rec, packages, hint_only, nullptr);
  return (rec.flags & file_found) && (!packages || (rec.flags & file_in_package));
}

bool file_manager::exists_packed(const packed_name& name, const pooled_string& hint, bool hint_only) {
  return exists(name.c_str(), hint.c_str(), hint_only);
}

bool file_manager::exists_parts(const path_parts& parts, bool hint_only) {
  return exists((parts.name + parts.extension).c_str(), parts.directory.c_str(), hint_only);
}

bool file_manager::exists(const char* name, const char* hint, bool hint_only) {
  const pooled_string n = upper(name);
  const pooled_string h = upper(hint);
  if (package_mode_ && exists_core(n, h, hint_only, true)) return true;
  return exists_core(n, h, hint_only, false);
}

// ---- packages and the level ----

void file_manager::select_package(const pooled_string& name) {
  const pooled_string wanted = upper(name);
  confined_data_path(wanted.c_str(), wanted.c_str());
  if (package_mode_ && packages_.empty()) {
    auto shared = std::make_unique<package>();
    shared->set_name("COMMON");
    shared->load();  // stays in the list even when its file is missing
    packages_.push_back(std::move(shared));
  }
  for (size_t i = 0; i < packages_.size(); ++i) {
    if (packages_[i]->get_full_name() == wanted) {
      current_package_ = static_cast<int32_t>(i);
      return;
    }
  }
  auto p = std::make_unique<package>();
  p->set_name(wanted);
  if (package_mode_ && !p->load()) {
    current_package_ = 0;
    return;
  }
  packages_.push_back(std::move(p));
  current_package_ = package_count() - 1;
}

pooled_string file_manager::get_package_name() const {
  if (current_package_ < 0 || current_package_ >= package_count()) return pooled_string();
  return packages_[static_cast<size_t>(current_package_)]->get_full_name();
}

const package* file_manager::get_package(int32_t index) const {
  if (index < 0 || index >= package_count()) return nullptr;
  return packages_[static_cast<size_t>(index)].get();
}

void file_manager::set_level_package(const pooled_string& level_path, const pooled_string& package_name) {
  confined_data_path(level_path.c_str(), level_path.c_str());
  path_parts parts;
  split_path(parts, level_path);
  level_name_ = packed_name::from_string(upper(parts.name));
  level_folder_ = cut(level_folder_ + upper(parts.directory), path_max);
  select_package(package_name);
}

bool file_manager::has_level_package() const { return level_name_ != packed_name(); }

void file_manager::catalog_step() {
  for (const auto& [key, rec] : records_) {
    if (!(rec.flags & file_used) || rec.package < 0 || rec.package >= package_count()) continue;
    path_parts parts;
    split_path(parts, pooled_string(rec.name.c_str()));
    packages_[static_cast<size_t>(rec.package)]->add_catalog_entry(rec.path, parts.name, parts.extension);
  }
  for (const auto& p : packages_) p->write_catalog();
}

void file_manager::write_catalogs() { catalog_step(); }

void file_manager::free_all() {
  records_.clear();
  handles_.clear();  // before the packages their entries point into
  packages_.clear();
}

void file_manager::reset_level() {
  if (catalog_mode_) catalog_step();
  level_name_ = packed_name();
  level_folder_ = pooled_string();
  current_package_ = 0;
  free_all();
}

// ---- root, folders and search entries ----

void file_manager::set_root_name(const pooled_string& root) {
  if (root.length() > path_max) fatal_errorf("Data root longer than %d characters: %s", path_max, root.c_str());
  root_ = root;
}

pooled_string file_manager::get_root_name() const { return root_; }

pooled_string file_manager::strip_root(const pooled_string& path) const {
  const int n = root_.length();
  if (n == 0 || path.length() < n || std::char_traits<char>::compare(path.c_str(), root_.c_str(), static_cast<size_t>(n)) != 0) {
    return path;
  }
  return pooled_string(path.c_str() + n);
}

pooled_string file_manager::get_found_folder(const pooled_string& path) const {
  path_parts parts;
  split_path(parts, path);
  const pooled_string file = parts.name + parts.extension;
  if (file.length() <= file_key_max) {
    const file_record* rec = find_record(packed_name::from_string(upper(file)));
    if (rec != nullptr && (rec->flags & file_opened) && (rec->flags & file_in_use)) return rec->path;
  }
  return file;
}

const file_record* file_manager::find_record(const packed_name& name) const {
  auto it = records_.find(name);
  return it == records_.end() ? nullptr : &it->second;
}

const std::vector<pooled_string>* file_manager::search_group(const packed_name& extension) const {
  auto it = groups_.find(extension);
  return it == groups_.end() ? nullptr : &it->second;
}

pooled_string file_manager::to_search_entry(const pooled_string& folder) const {
  const int at = folder.find(level_folder_.c_str());
  if (at < 0) return pooled_string("\\") + folder;
  // Resolution puts the level folder back in front of what follows it.
  return pooled_string("-") + pooled_string(folder.c_str() + at + level_folder_.length());
}

void file_manager::add_search_folder(const packed_name& extension, const pooled_string& folder) {
  groups_[extension].push_back(to_search_entry(folder));
}

void file_manager::remove_search_folder(const packed_name& extension, const pooled_string& folder) {
  auto group = groups_.find(extension);
  if (group == groups_.end()) return;
  const pooled_string entry = to_search_entry(folder);
  auto& entries = group->second;
  for (auto it = entries.end(); it != entries.begin();) {
    --it;
    if (*it == entry) {
      entries.erase(it);
      return;
    }
  }
}

// ---- the path file ----

void file_manager::load_path_file(const pooled_string& name) {
  os_file file(name, os_open_read);
  if (!file.is_open()) fatal_errorf("Error.  Could not open path file %s\n", name.c_str());
  const int32_t size = file.get_size();
  std::vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const int32_t got = file.read(text.data(), size > 0 ? size : 0);
  text[static_cast<size_t>(got)] = '\0';
  file.close();
  parse_path_text(text.data(), name);
}

void file_manager::parse_path_text(const char* text, const pooled_string& name) {
  std::vector<pooled_string>* group = nullptr;
  const char* p = text;
  for (;;) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    const auto length = static_cast<int>(p - start);
    if (length == 0) break;
    if (length > path_line_max) {
      fatal_errorf("Error reading path file %s, line longer than %d characters\n", name.c_str(), path_line_max);
    }
    const pooled_string line = upper(pooled_string(start, length));
    if (line.c_str()[0] == '[') {
      if (length < 3 || line.c_str()[length - 1] != ']') {
        fatal_errorf("Error reading path file %s, bad group line %s\n", name.c_str(), line.c_str());
      }
      group = &groups_[packed_name::from_string(pooled_string(line.c_str() + 1, length - 2))];
    } else {
      if (group == nullptr) fatal_errorf("Error reading path file, no extension found\n");
      group->push_back(line);
    }
  }
}

}  // namespace zv
