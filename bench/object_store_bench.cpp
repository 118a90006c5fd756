// Object-store speed on a contacts database of 100,000 records with twelve filled text
// properties each: streaming every record, and seeking records by identifier.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/object_store/object_store.h"
#include "testing/temp_device.h"

namespace {

using namespace qv::platform;

// Three benchmarks share one generated device, built by whichever of them runs first. That build
// happens before the benchmark's timed loop, so it never enters a figure. The fixture hands on the
// database identifier for opening handles and the list of record identifiers that the two seeking
// benchmarks draw their targets from. Records are only read after the build, so the order of the
// benchmarks does not change the data.
constexpr int kContacts = 100000;

// The fixture draws from these four tables with the literal moduli 12, 10, 5 and 5; a changed
// table length needs the same change there, or entries are missed or read past the end.
const char16_t* const kFirst[] = {u"John", u"Maria", u"Ahmed", u"Søren", u"Chloé", u"Wei",
                                  u"Olga", u"Pedro", u"Aisha", u"Kenji", u"Zoë",   u"Liam"};
const char16_t* const kLast[] = {u"Smith",    u"García", u"Nakamura",  u"Müller", u"O'Brien",
                                 u"Kowalski", u"Dubois", u"Andersson", u"Rossi",  u"Okafor"};
const char16_t* const kCompany[] = {u"Acme Corporation", u"Northwind Traders", u"Halden & Co.",
                                    u"Blue Fjord Shipping", u"Contoso Ltd"};
const char16_t* const kTitle[] = {u"Sales Manager", u"Engineer", u"Director of Operations",
                                  u"Accountant", u"Consultant"};

// Uses seven draws; the dash goes in before the fourth digit, giving the form "+1 (555) 123-4567".
std::u16string Phone(std::mt19937& rng) {
  std::u16string s = u"+1 (555) ";
  for (int i = 0; i < 7; ++i) {
    if (i == 3) s += u'-';
    s += static_cast<char16_t>(u'0' + rng() % 10);
  }
  return s;
}

// One device with the contacts database, made once for all benchmarks of the run.
struct Fixture {
  qv::testing::TempDevice device;
  Oid db = kNoOid;
  std::vector<Oid> records;

  Fixture() {
    db = CreateDatabase(u"Contacts Database", 0, {});
    Oid id = db;
    DbHandle h = OpenDatabase(&id, {}, 0, 0);
    // A fixed seed gives the same records on every run. The braced list below evaluates left to
    // right, so the order of the draws is fixed too; adding or moving a draw changes all later
    // data.
    std::mt19937 rng(42);
    StoreTransaction txn;
    for (int i = 0; i < kContacts; ++i) {
      std::u16string first = kFirst[rng() % 12];
      std::u16string last = kLast[rng() % 10];
      std::u16string company = kCompany[rng() % 5];
      std::vector<PropVal> props{
          MakeProp(0x4013001F, last + u", " + first),
          MakeProp(0x3A06001F, first),
          MakeProp(0x3A11001F, last),
          MakeProp(0x3A16001F, company),
          MakeProp(0x3A17001F, std::u16string(kTitle[rng() % 5])),
          MakeProp(0x3A18001F,
                   std::u16string(u"Department ") + static_cast<char16_t>(u'A' + rng() % 26)),
          MakeProp(0x3A19001F,
                   u"Building " + std::u16string(1, static_cast<char16_t>(u'1' + rng() % 9))),
          MakeProp(0x3A08001F, Phone(rng)),
          MakeProp(0x3A09001F, Phone(rng)),
          MakeProp(0x3A1C001F, Phone(rng)),
          MakeProp(0x4083001F, first + u"." + last + u"@example.com"),
          MakeProp(0x4040001F, std::to_string(rng() % 9000 + 100).size() > 0
                                   ? u"1200 Harbour Street, Suite " +
                                         std::u16string(1, static_cast<char16_t>(u'0' + rng() % 10))
                                   : u""),
      };
      records.push_back(WriteRecordProps(h, kNoOid, props));
    }
    txn.Commit();
  }
};

// The function-local static is built on the first call and lives until the program exits.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_ReadEveryRecord(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<PropVal> props;
  std::int64_t records = 0;
  for (auto _ : state) {
    Oid id = f.db;
    // Reopened in each pass so that reading starts again at the first record; the flag moves the
    // position on after each read. The opening is part of the measured time.
    DbHandle h = OpenDatabase(&id, {}, 0, CEDB_AUTOINCREMENT);
    int n = 0;
    while (ReadRecordProps(h, {}, props) != kNoOid)
      ++n;
    // The inner loop ends on any kNoOid, so without this count a read that stopped early would
    // pass for a fast one.
    if (n != kContacts) state.SkipWithError("wrong record count");
    records += n;
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond);

void BM_SeekByIdentifier(benchmark::State& state) {
  Fixture& f = Data();
  Oid id = f.db;
  DbHandle h = OpenDatabase(&id, {}, 0, 0);
  // Same seed as in the benchmark below, so both visit the same sequence of targets and their
  // difference is the cost of the read.
  std::mt19937 rng(7);
  std::int64_t seeks = 0;
  for (auto _ : state) {
    Oid target = f.records[rng() % f.records.size()];
    if (SeekDatabase(h, SeekType::Ceoid, target) != target) state.SkipWithError("seek failed");
    ++seeks;
  }
  state.SetItemsProcessed(seeks);
}
BENCHMARK(BM_SeekByIdentifier);

void BM_SeekAndReadByIdentifier(benchmark::State& state) {
  Fixture& f = Data();
  Oid id = f.db;
  DbHandle h = OpenDatabase(&id, {}, 0, 0);
  std::mt19937 rng(7);
  std::vector<PropVal> props;
  std::int64_t n = 0;
  for (auto _ : state) {
    Oid target = f.records[rng() % f.records.size()];
    SeekDatabase(h, SeekType::Ceoid, target);
    // Without the autoincrement flag the read takes the record at the sought position, so
    // comparing its identifier checks the seek as well.
    if (ReadRecordProps(h, {}, props) != target) state.SkipWithError("read failed");
    ++n;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_SeekAndReadByIdentifier);

}  // namespace

BENCHMARK_MAIN();
