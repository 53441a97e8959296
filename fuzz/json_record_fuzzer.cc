// Any bytes as each of the three settings records: the reader gives a record
// or a description of the failure, never a crash, leak or undefined
// behaviour. Whatever loads must survive a save and a second load unchanged
// (the unknown members, and the record: its second save gives the same
// bytes as the first, and the writer's text is canonical): a settings file
// that the tool rewrites twice must not drift.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/records.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

template <class R>
std::string save(R& record, std::string_view unknownMembers) {
  const auto fields = slx::fieldsOf(record);
  return slx::json::writeRecord(fields, unknownMembers);
}

template <class R>
void roundTrip(std::string_view text) {
  R first;
  std::string unknownMembers;
  const auto firstFields = slx::fieldsOf(first);
  if (auto read = slx::json::readRecord(text, R::kName, firstFields, &unknownMembers); !read) {
    if (read.error().what.empty()) fail("a rejected text without a description", text);
    return;
  }

  const std::string saved = save(first, unknownMembers);
  R second;
  std::string unknownMembersAgain;
  const auto secondFields = slx::fieldsOf(second);
  if (auto read = slx::json::readRecord(saved, R::kName, secondFields, &unknownMembersAgain); !read)
    fail("a saved text does not load: " + read.error().what, saved);
  if (unknownMembers != unknownMembersAgain) fail("the unknown members changed through a save", saved);
  if (save(second, unknownMembersAgain) != saved) fail("the record changed through a save", saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<slx::APPList>(text);
  roundTrip<slx::FreezerSetting>(text);
  roundTrip<slx::AdvanceSetting>(text);
  return 0;
}
