#include "db/filename_index.h"

#include "db/records.h"
#include "db/slot_parts.h"
#include "db/slot_store.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace plinka::db {

namespace {

// How much of a text field a search compares: the field less its ending
// zero, and no more than a text buffer holds.
constexpr size_t kTextLimit = sizeof(TableHandle::text) - 1;

unsigned char folded(unsigned char c) {
  const unsigned char lower = static_cast<unsigned char>(c | 0x20);
  return lower >= 'a' && lower <= 'z' ? lower : c;
}

// The FileName field's place and compared length; false when the table has
// no text field 1 to look in.
bool fileNameField(const TableHandle& h, FieldLayout& f, size_t& limit) {
  if (!detail::recordsReachable(h) || h.fieldCount == 0 || h.fields.empty() || isNumberType(h.fields[0].type))
    return false;
  f = h.fields[0];
  if (f.width == 0)
    return false;
  limit = std::min<size_t>(f.width - 1, kTextLimit);
  return true;
}

const unsigned char* fieldAt(const TableHandle& h, uint32_t slot, const FieldLayout& f) {
  return h.map.data() + f.offset + static_cast<uint64_t>(slot) * h.slotSize;
}

// FNV-1a over the folded bytes of a text of length n.
uint64_t foldedHash(const unsigned char* p, size_t n) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i)
    hash = (hash ^ folded(p[i])) * 1099511628211ull;
  return hash;
}

// The length of the stored text: up to its zero, at most limit.
size_t storedLength(const unsigned char* p, size_t limit) {
  const void* zero = std::memchr(p, 0, limit);
  return zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) : limit;
}

// Whole-text equality of the stored text with text (length n), as the
// table's searches judge it.
bool storedEquals(const unsigned char* p, size_t limit, const unsigned char* text, size_t n, LetterCase compare) {
  if (n > limit)
    return false;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == text[i])
      continue;
    if (compare == LetterCase::Exact || folded(p[i]) != folded(text[i]) || p[i] == 0)
      return false;
    // Only letters fold: "a" and "A" match, "@" and "`" do not.
    const unsigned char lower = static_cast<unsigned char>(p[i] | 0x20);
    if (lower < 'a' || lower > 'z')
      return false;
  }
  return n == limit || p[n] == 0;
}

// Whether slot holds text as its FileName and is occupied.
bool slotHolds(const TableHandle& h, const FieldLayout& f, size_t limit, uint32_t slot, const unsigned char* text,
               size_t n, LetterCase compare) {
  return slot < h.slotCount && isOccupied(detail::statusAt(h, slot)) &&
         storedEquals(fieldAt(h, slot, f), limit, text, n, compare);
}

bool searchable(const TableHandle& h) { return h.inUseCount != 0; }

// The table holds at most 7 entries for every 10 places.
constexpr size_t kFillTenths = 7;
constexpr size_t kSmallestCapacity = 16;

size_t capacityFor(size_t entries) {
  size_t capacity = kSmallestCapacity;
  while (capacity * kFillTenths < entries * 10)
    capacity *= 2;
  return capacity;
}

// Where a hash's probe starts: FNV's low bits mixed with its high ones.
size_t homeOf(uint64_t hash, size_t mask) { return static_cast<size_t>(hash ^ (hash >> 29) ^ (hash >> 47)) & mask; }

}  // namespace

bool FileNameIndex::build(const TableHandle& h) {
  clear();
  FieldLayout f;
  size_t limit = 0;
  if (!fileNameField(h, f, limit))
    return false;
  // The hashes are worked out in parts side by side (the reading is most
  // of the work), then filed.
  const unsigned parts = detail::partsFor(h.slotCount, detail::machineThreads());
  std::vector<std::vector<Entry>> hashed(parts);
  detail::walkInParts(0, h.slotCount, parts, 1, [&](unsigned part, uint32_t begin, uint32_t end) {
    for (uint32_t s = begin; s < end; ++s) {
      if (!isOccupied(detail::statusAt(h, s)))
        continue;
      const unsigned char* p = fieldAt(h, s, f);
      hashed[part].push_back(Entry{foldedHash(p, storedLength(p, limit)), s});
    }
  });
  // The walk brought in every FileName's page; the lookups to come need a
  // few of them.
  releaseSlots(h, 0, h.slotCount);
  size_t total = 0;
  for (const auto& part : hashed)
    total += part.size();
  rehash(capacityFor(total));
  for (const auto& part : hashed)
    for (const Entry& e : part)
      insert(e.hash, e.slot);
  built_ = true;
  return true;
}

void FileNameIndex::clear() {
  std::vector<Entry>().swap(entries_);
  count_ = 0;
  built_ = false;
}

void FileNameIndex::rehash(size_t capacity) {
  std::vector<Entry> old(capacity);
  old.swap(entries_);
  count_ = 0;
  for (const Entry& e : old)
    if (e.slot != kNoSlot)
      insert(e.hash, e.slot);
}

void FileNameIndex::insert(uint64_t hash, uint32_t slot) {
  if (entries_.empty() || (count_ + 1) * 10 > entries_.size() * kFillTenths)
    rehash(capacityFor(count_ + 1));
  const size_t mask = entries_.size() - 1;
  size_t at = homeOf(hash, mask);
  for (; entries_[at].slot != kNoSlot; at = (at + 1) & mask)
    if (entries_[at].hash == hash && entries_[at].slot == slot)
      return;
  entries_[at] = Entry{hash, slot};
  ++count_;
}

void FileNameIndex::add(const TableHandle& h, uint32_t slot) {
  FieldLayout f;
  size_t limit = 0;
  if (!built_ || slot >= h.slotCount || !fileNameField(h, f, limit))
    return;
  const unsigned char* p = fieldAt(h, slot, f);
  insert(foldedHash(p, storedLength(p, limit)), slot);
}

int32_t FileNameIndex::find(const TableHandle& h, const char* text, LetterCase compare) const {
  FieldLayout f;
  size_t limit = 0;
  if (!built_ || entries_.empty() || !searchable(h) || !fileNameField(h, f, limit))
    return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  if (n > limit)
    return -1;
  const uint64_t hash = foldedHash(t, n);
  const size_t mask = entries_.size() - 1;
  // Every slot filed under the hash lies in the run from its home to the
  // next empty place; the highest one that holds the text answers.
  int64_t best = -1;
  for (size_t at = homeOf(hash, mask); entries_[at].slot != kNoSlot; at = (at + 1) & mask) {
    const Entry& e = entries_[at];
    if (e.hash == hash && static_cast<int64_t>(e.slot) > best && slotHolds(h, f, limit, e.slot, t, n, compare))
      best = e.slot;
  }
  return static_cast<int32_t>(best);
}

int32_t FileNameIndex::findPreferExact(const TableHandle& h, const char* text) const {
  const int32_t exact = find(h, text, LetterCase::Exact);
  return exact >= 0 ? exact : find(h, text, LetterCase::Folded);
}

int32_t findFileName(const TableHandle& h, const char* text, LetterCase compare) {
  FieldLayout f;
  size_t limit = 0;
  if (!searchable(h) || !fileNameField(h, f, limit))
    return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  for (uint32_t s = h.slotCount; s-- > 0;)
    if (slotHolds(h, f, limit, s, t, n, compare))
      return static_cast<int32_t>(s);
  return -1;
}

int32_t findFileNamePreferExact(const TableHandle& h, const char* text) {
  const int32_t exact = findFileName(h, text, LetterCase::Exact);
  return exact >= 0 ? exact : findFileName(h, text, LetterCase::Folded);
}

}  // namespace plinka::db
