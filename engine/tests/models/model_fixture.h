// A fixture for the model code: the common core's stand-ins, real tagged
// memory, and a file system held in memory (files by name, their times, the
// files written) planted at the file routines' guest addresses. Developer
// prints are recorded as the text they format to.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/models/model_files.h"
#include "engine/tests/common/core_fixture.h"

namespace engine::testing {

struct ModelFiles {
  std::map<std::string, std::string> files;       // along the search path
  std::map<std::string, std::string> written;     // created in the writable directory
  std::map<std::string, i64> times;                // in the writable directory
  std::map<u32, std::pair<std::string, u32>> open;  // handle -> (name, read position)
  std::map<u32, std::string> creating;             // handle -> name
  std::vector<std::string> opened;                 // every name asked for
  std::vector<std::string> developer_texts;        // every developer print, formatted
  std::vector<std::string> message_boxes;
  u32 next_handle = 1;
  bool refuse_create = false;
};

class ModelFixture : public CoreFixture {
 protected:
  ModelFixture();
  ~ModelFixture() override;

  ModelFiles fs;
  static constexpr Address kDeveloperRecord = 0x0e000000;

  void set_developer(i32 level) { m.set_i32(kDeveloperRecord + 32, level); }
  // A message text of the engine image: the test's own format at `at`.
  void plant_message(Address at, const std::string& format) { plant_text(at, format); }
  // Developer texts that begin with `prefix`.
  std::vector<std::string> texts_beginning(const std::string& prefix) const;
  void forget_texts() { fs.developer_texts.clear(); }

  Ptr guest_text(const std::string& s) { return text(s); }
  i32 tagged_blocks(i32 tag) const;
};

}  // namespace engine::testing
