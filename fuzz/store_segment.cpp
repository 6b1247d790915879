// A poll store's segment from any bytes, as the store finds it on opening
// after a crash or a spoilt disk: the first byte says whether the bytes are
// its newest segment or an older one followed by a newest that is whole.
// Opening never fails on them; every record given back is whole and right
// (its bytes, encoded again, are the bytes it was read from), in seq order,
// the newest segment's records all there; opened again, the store gives the
// same; and a poll appended after them comes back after them.

#include "agent/poll_record_codec.h"
#include "agent/poll_store.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace dpm;
using agent::PollRecord;

namespace {

const QString kOutput = QStringLiteral("f");
constexpr std::uint64_t kNewestFirst = 1000;

QByteArray encoded(const PollRecord& r) {
    QByteArray b;
    agent::encode_record(r.seq, r.time_ms, r.meter, r.samples, b);
    return b;
}

std::vector<agent::Sample> some_samples(int n) {
    std::vector<agent::Sample> s;
    for (int k = 0; k < n; ++k)
        s.push_back({&agent::kQuantities[k % 13], k / 13, 230.5 + k});
    return s;
}

// A newest segment that is whole: records 1000 and 1001.
QByteArray newest_segment() {
    QByteArray b = agent::segment_header(kNewestFirst);
    agent::encode_record(kNewestFirst, 1, QStringLiteral("m1"), some_samples(52), b);
    agent::encode_record(kNewestFirst + 1, 2, QStringLiteral("m2"), some_samples(3), b);
    return b;
}

void write(const QString& path, QByteArrayView bytes) {
    QFile f(path);
    fuzz::require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      f.write(bytes.data(), bytes.size()) == bytes.size(),
                  "the harness writes its files");
}

std::vector<PollRecord> everything(agent::PollStore& s) {
    auto got = s.pending(kOutput, 1'000'000);
    fuzz::require(got.ok(), "a spoilt segment is no reason to fail a read");
    return got ? std::move(*got) : std::vector<PollRecord>{};
}

bool same(const std::vector<PollRecord>& a, const std::vector<PollRecord>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const PollRecord& x, const PollRecord& y) {
               return encoded(x) == encoded(y);
           });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv); // the store's commit timer, as in the agent
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // On a memory file system where there is one: a sync costs nothing there.
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/store_segment-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/store_segment-XXXXXX"));
    static const QByteArray newest = newest_segment();
    const bool older = data[0] & 1;
    const QByteArrayView bytes(data + 1, static_cast<qsizetype>(size - 1));

    // The codec alone: a record it reads is the record it would write.
    const auto span = std::span<const std::uint8_t>(data + 1, size - 1);
    for (std::size_t at = 0; at < span.size();) {
        PollRecord r;
        const agent::DecodedRecord d = agent::decode_record(span.subspan(at), &r);
        if (d.status != agent::RecordStatus::ok) {
            ++at;
            continue;
        }
        fuzz::require(d.seq == r.seq, "the seq told is the record's");
        fuzz::require(encoded(r) == QByteArray(reinterpret_cast<const char*>(span.data() + at),
                                               static_cast<qsizetype>(d.size)),
                      "a record read is the record's own bytes");
        at += d.size;
    }

    const QString folder = dir.path();
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + f);
    write(folder + QStringLiteral("/polls-v1-00000000000000000001.seg"), bytes);
    if (older) write(folder + QStringLiteral("/polls-v1-00000000000000001000.seg"), newest);
    // A position file with no whole slot: the output takes everything kept.
    write(folder + QStringLiteral("/f.position"), {});

    const agent::PollStoreOptions options{folder, {kOutput}, 1 << 20, 64 << 10};
    std::vector<PollRecord> first;
    std::uint64_t last = 0;
    {
        auto s = agent::PollStore::open(options);
        fuzz::require(s.ok(), "a store opens whatever its segment holds");
        if (!s) return 0;
        first = everything(**s);
        for (std::size_t k = 0; k < first.size(); ++k) {
            const PollRecord& r = first[k];
            fuzz::require(k == 0 ? r.seq >= 1 : r.seq > first[k - 1].seq,
                          "records come in seq order");
            fuzz::require(r.meter.toUtf8().size() <= 255 && r.samples.size() <= 52,
                          "a record's name and values are bounded");
            for (const agent::Sample& x : r.samples)
                fuzz::require(x.block >= 0 && x.block <= 3 && std::isfinite(x.value) &&
                                  x.quantity >= agent::kQuantities.data() &&
                                  x.quantity <
                                      agent::kQuantities.data() + agent::kQuantities.size(),
                              "a value is of a published quantity and a block, and a number");
            fuzz::require(bytes.indexOf(QByteArrayView(encoded(r))) >= 0 ||
                              (older && r.seq >= kNewestFirst),
                          "a record given is one the segment holds");
        }
        if (older) {
            fuzz::require(first.size() >= 2 && first[first.size() - 2].seq == kNewestFirst &&
                              first.back().seq == kNewestFirst + 1,
                          "the newest segment's records are all there");
        } else {
            for (std::size_t k = 0; k < first.size(); ++k)
                fuzz::require(first[k].seq == k + 1, "the newest segment's records have no gap");
        }
        last = (*s)->last_seq();
    }
    auto s = agent::PollStore::open(options);
    fuzz::require(s.ok(), "a store it opened opens again");
    if (!s) return 0;
    fuzz::require((*s)->torn_bytes() == 0, "a cut made once stays made");
    fuzz::require(same(everything(**s), first), "opened again, the same records");
    const auto appended =
        (*s)->append(7, QStringLiteral("after"), some_samples(static_cast<int>(data[0] % 53)));
    fuzz::require(appended.ok() && *appended == last + 1, "a poll after them takes the next seq");
    s->reset();
    auto again = agent::PollStore::open(options);
    fuzz::require(again.ok(), "opened after an append");
    if (!again) return 0;
    const auto records = everything(**again);
    fuzz::require(!records.empty() && records.back().seq == last + 1 &&
                      records.back().meter == QStringLiteral("after") &&
                      same(std::vector<PollRecord>(records.begin(), records.end() - 1), first),
                  "the poll appended comes back after the others");
    return 0;
}
