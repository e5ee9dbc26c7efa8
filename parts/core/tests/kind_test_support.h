// Helpers the sprite-kind tests share: an owning reference to a sprite, definition trees built
// from EX images, engine text from UTF-8, and the record-cutting check.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/ref.h"
#include "parts/core/sprite.h"
#include "tests/support/ex_writer.h"

namespace kindtest {

// The one reference a new sprite comes with, released at the end of the scope.
template <class Kind>
class Owned {
 public:
  Owned() : sprite_(common::AdoptRef(new Kind())) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Kind* operator->() const { return sprite_.get(); }
  Kind& operator*() const { return *sprite_; }

 private:
  common::Ref<Kind> sprite_;
};

inline std::string T(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

inline testsupport::ExValue Ints(const std::vector<int32_t>& values) {
  std::vector<testsupport::ExValue> elements;
  for (int32_t v : values) elements.push_back(testsupport::ExValue::Int(v));
  return testsupport::ExValue::Array(std::move(elements));
}

inline testsupport::ExValue Floats(const std::vector<float>& values) {
  std::vector<testsupport::ExValue> elements;
  for (float v : values) elements.push_back(testsupport::ExValue::Float(v));
  return testsupport::ExValue::Array(std::move(elements));
}

// Named definition trees read back through the binary EX reader.
class Trees {
 public:
  explicit Trees(const std::vector<std::pair<std::string, testsupport::ExNode>>& trees) {
    std::vector<std::pair<std::string, testsupport::ExValue>> definitions;
    for (const auto& [name, node] : trees)
      definitions.emplace_back(name, testsupport::ExValue::Tree(node));
    image_ = testsupport::MakeExImage(definitions);
    reader_ = common::AdoptRef(exfile::CreateEXReaderFromBinary(image_.data(), image_.size()));
  }
  Trees(const Trees&) = delete;
  Trees& operator=(const Trees&) = delete;

  bool ok() const { return reader_ != nullptr; }
  // A missing name gives an empty node.
  common::CEXTreeReader Node(const char* name) const {
    return common::CEXTreeReader(reader_ != nullptr ? reader_->GetTreeReader(name) : nullptr);
  }

 private:
  std::vector<uint8_t> image_;
  common::Ref<IEXReader> reader_;
};

// Every proper prefix of a whole record fails to load into a fresh sprite of the kind; the whole
// record loads and is consumed to its last byte.
template <class Kind>
void ExpectEveryCutFails(const std::vector<uint8_t>& record) {
  for (size_t length = 0; length < record.size(); ++length) {
    Owned<Kind> sprite;
    fileimage::CFileImageAnalyser reader(record.data(), length);
    EXPECT_FALSE(sprite->Load(0, reader)) << "cut at " << length;
  }
  Owned<Kind> sprite;
  fileimage::CFileImageAnalyser reader(record);
  EXPECT_TRUE(sprite->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
}

inline std::vector<uint8_t> SavedRecord(partsengine::CSprite& sprite) {
  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(sprite.Save(writer));
  return writer.GetBytes();
}

}  // namespace kindtest
