// Fuzzes the matcher and the hit builders with records of arbitrary property values:
// the input chooses properties the matcher reads (texts, categories, notes, recurrence
// pattern, zone record, dates, numbers) and their bytes, and the search string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/device/device.h"
#include "common/platform/object_store/object_store.h"
#include "find/matching/hits.h"
#include "find/matching/match.h"

namespace {

using namespace qv::platform;
using namespace qv::find;
namespace pim = qv::pim;

// An input byte picks an entry by its remainder, so reordering or extending the list changes what
// existing inputs mean.
constexpr PropId kProps[] = {
    pim::kPropSubject,           pim::kPropApptLocation,   pim::kPropContactDisplayName,
    pim::kPropBusinessTelephone, pim::kPropCategories,     pim::kPropNotes,
    pim::kPropAlarmNoteData,     pim::kPropApptRecurrence, pim::kPropApptIsRecurring,
    pim::kPropApptTimeZone,      pim::kPropApptStart,      pim::kPropApptAllDay,
    pim::kPropTaskHitDate,       pim::kPropTaskShownDate,  pim::kPropAlarmNoteNumber,
    pim::kPropAlarmNoteTime,
};

// Hands out the input front to back and never reads past its end: once it is used up, bytes and
// numbers come out as zero and texts and blobs as empty. It only points into the caller's data,
// which has to outlive it.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    // A request for more than is left is cut to what remains.
    n = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
    std::vector<std::uint8_t> out(p_, p_ + n);
    p_ += n;
    return out;
  }
  // The lowest byte comes first: 0x34, 0x12 gives 0x1234. Bytes missing at the end count as zero.
  std::uint64_t Number(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return v;
  }
  // An odd byte at the end of the input is consumed but dropped: three bytes left give one unit.
  std::u16string Text(std::size_t units) {
    auto bytes = Bytes(units * 2);
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

PropVal MakeValue(PropId id, Input& in) {
  // Taken for numbers too, where it goes unused, so that each value starts with the same one-byte
  // header.
  const std::size_t length = in.Byte();
  switch (TypeOfProp(id)) {
    case CEVT_LPWSTR:
      return MakeProp(id, in.Text(length));
    // The second byte multiplies the length by 1 to 8, for at most 255 * 8 = 2040 bytes. A length
    // of 200 followed by 10 asks for 200 * 3 = 600.
    case CEVT_BLOB: {
      // Long blobs (recurrence patterns) need more than one length byte.
      auto bytes = in.Bytes(length * (1 + in.Byte() % 8));
      return MakeProp(id, Blob(bytes.begin(), bytes.end()));
    }
    case CEVT_I2:
      return MakeProp(id, static_cast<std::int16_t>(in.Number(2)));
    case CEVT_I4:
      return MakeProp(id, static_cast<std::int32_t>(in.Number(4)));
    case CEVT_FILETIME:
      return MakeProp(id, FileTime{in.Number(8)});
    default:
      return MakeProp(id, static_cast<std::uint32_t>(in.Number(4)));
  }
}

struct Fuzzer {
  DbHandle db;
  DbHandle categories;
  Oid dbOid = kNoOid;

  Fuzzer() {
    // A device of its own for the whole run, left behind in the temporary folder.
    char folder[] = "/tmp/qv-match-fuzz.XXXXXX";
    // Without a device there is no store to test, so the run stops here.
    if (mkdtemp(folder) == nullptr || !CreateDevice(folder)) std::abort();
    SetDeviceRoot(folder);
    dbOid = CreateDatabase(u"Fuzz", 0, {});
    db = OpenDatabase(&dbOid, {}, 0, CEDB_AUTOINCREMENT);
    Oid cat = CreateDatabase(pim::kCategoriesDbName, 0,
                             std::vector<SortOrderSpec>{{pim::kPropCategoryName, 0}});
    categories = OpenDatabase(&cat, {}, pim::kPropCategoryName, CEDB_AUTOINCREMENT);
    // Names "a" to "h" belong to identifiers 0 to 7, the bits of a category bitmap's first byte,
    // so even a one-letter search can match a category.
    for (int id = 0; id < 8; ++id) {
      WriteRecordProps(categories, kNoOid,
                       std::vector{MakeProp(pim::kPropCategoryName, std::u16string(1, u'a' + id)),
                                   MakeProp(pim::kPropCategoryId, static_cast<std::int16_t>(id))});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fuzzer* fuzzer = new Fuzzer();  // one device for the whole run
  Input in(data, size);
  // The input opens with the search type, the case option and a search text of at most seven
  // units; the rest describes properties.
  const int searchType = in.Byte() % 3;
  const int searchCase = in.Byte() % 2;
  std::u16string search = in.Text(in.Byte() % 8);
  std::vector<PropVal> props;
  while (!in.empty() && props.size() < 24) {
    const PropId id = kProps[in.Byte() % std::size(kProps)];
    bool seen = false;
    for (const auto& p : props)
      seen = seen || p.propid == id;
    // The value is read even when the property is a repeat, so that its bytes are used up and the
    // next property starts where it should. The first value of a property is the one kept.
    PropVal value = MakeValue(id, in);
    if (!seen) props.push_back(std::move(value));
  }
  const Oid record = WriteRecordProps(fuzzer->db, kNoOid, props);
  if (record == kNoOid) return 0;

  // Index 0 is the alarm-note worker, which searches notes whatever the options say; the others
  // follow the search type.
  for (int index = 0; index < 4; ++index) {
    WorkerContext ctx;
    ctx.index = index;
    ctx.options.searchType = searchType;
    ctx.options.searchCase = searchCase;
    ctx.categoriesDb = &fuzzer->categories;
    LoadCategoryTable(ctx);
    // The matcher folds only the stored text, so a case-insensitive search text has to arrive
    // folded.
    if (searchCase == kCaseInsensitive) search = FoldSearchText(search);
    MatchResult match;
    RecheckRecord(ctx, fuzzer->db, fuzzer->dbOid, record, search, &match);
    // The recheck may fail and leave the result without an identifier. Setting it here lets the
    // builders read the record whether or not it matched.
    match.oid = record;
    match.where |= MATCH_TEXT | MATCH_EXCEPTION;  // show every kind of hit
    AlarmNoteHit(ctx, u"a", fuzzer->db, fuzzer->dbOid, match);
    ContactOrTaskHit(ctx, kHitContact, u"c", fuzzer->db, fuzzer->dbOid, match);
    AppointmentHits(ctx, search, fuzzer->db, fuzzer->dbOid, match);
  }
  // Removing the record keeps the store from growing and one input from affecting the next.
  DeleteRecord(fuzzer->db, record);
  return 0;
}
