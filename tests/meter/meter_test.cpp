// The virtual meter's register image, framing and faults.

#include "fault_plan.h"
#include "installation_options.h"
#include "link/address_list.h"
#include "meter_image.h"
#include "meter_refusal.h"
#include "meter_server.h"
#include "meter_values.h"
#include "rtu_responder.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace dpm::meter;
using dpm::link::Bytes;

namespace {

// Puts together the checksum a record carries in its last four bytes, high byte first. The shifts
// are done unsigned so that a top byte of 0x80 or more never shifts into a sign bit. The record
// must hold at least four bytes, or `at` wraps round.
std::int32_t checksum_field(const std::vector<std::uint8_t>& r) {
    const std::size_t at = r.size() - 4;
    return static_cast<std::int32_t>((std::uint32_t{r[at]} << 24) |
                                     (std::uint32_t{r[at + 1]} << 16) |
                                     (std::uint32_t{r[at + 2]} << 8) | r[at + 3]);
}
// Adds up every byte except the four of the checksum field itself, which is the sum the field must
// equal. For a record of 1732 bytes that is at most 1728 * 255 = 440640, well inside an int.
std::int32_t byte_sum(const std::vector<std::uint8_t>& r) {
    return std::accumulate(r.begin(), r.end() - 4, 0);
}
// Writes both halves of the page number in one request, high word in register 0 and low word in
// register 1, so 0x40000000 goes out as 0x4000, 0x0000. Going through unsigned keeps the shift
// from dragging the sign bit along.
void select_page(MeterImage& image, std::int32_t page) {
    const auto u = static_cast<std::uint32_t>(page);
    image.write(0, {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u & 0xFFFF)});
}
// Reads a 32-bit value in the word order select_page writes: the register at `at` is the high
// half, the next one the low half.
std::int32_t reg32(const std::vector<std::uint16_t>& w, std::size_t at) {
    return static_cast<std::int32_t>((std::uint32_t{w[at]} << 16) | w[at + 1]);
}

} // namespace

TEST(MeterImage, PageRegisterSelectsWhatTheRegistersShow) {
    // 700 records of 424 bytes, with -1 for no corrupted record. The first two numbers come back
    // in registers 2 to 5 of a record page.
    MeterImage image({700, 424, -1});
    struct Case {
        std::int32_t written;
        std::int32_t position;
        bool record_page;
    } cases[] = {
        {0, 0, false},
        {static_cast<std::int32_t>(0x80000000u), 0, false},
        {0x40000000, 0, false},
        {2, 2, true},
    };
    // One image serves all the cases in turn, so each selection also has to undo what the one
    // before it left. The two large values must read back as position 0 and show page 0, just as a
    // plain 0 does.
    for (const auto& c : cases) {
        select_page(image, c.written);
        const auto info = image.read(0, 6);
        ASSERT_TRUE(info);
        EXPECT_EQ(reg32(*info, 0), c.position) << c.written;
        if (c.record_page) {
            EXPECT_EQ(reg32(*info, 2), 700);
            EXPECT_EQ(reg32(*info, 4), 424);
        } else {
            // Two characters share a register, the first in the high byte: 'D' is 0x44 and 'P' is
            // 0x50, so the register holds 0x4450.
            EXPECT_EQ((*info)[2], ('D' << 8) | 'P') << "model string on page 0";
        }
    }
    // Page 2 is still selected from the last case, so a low byte of 3 can only come from the
    // reported position overriding the selected one.
    image.set_reported_position(3);
    EXPECT_EQ((*image.read(0, 2))[1] & 0xFF, 3);
}

TEST(MeterImage, RecordsCarryCorrectChecksumsExceptTheCorruptedOne) {
    // Both record lengths are tried, because the place of the checksum field follows from the
    // length.
    for (int size : {424, 1732}) {
        MeterImage image({20, size, 5});
        for (int i = 0; i < 20; ++i) {
            const auto r = image.record_bytes(i);
            ASSERT_EQ(static_cast<int>(r.size()), size);
            // Index 5 is the one given to the constructor as corrupted. The inequality proves that
            // the fault is really there, and the other 19 records that it does not spread.
            if (i == 5)
                EXPECT_NE(byte_sum(r), checksum_field(r)) << size;
            else
                EXPECT_EQ(byte_sum(r), checksum_field(r)) << size << " record " << i;
        }
    }
}

TEST(MeterImage, RecordBlocksLieWhereTheDownloadReadsThem) {
    // A 424-byte record fills 212 registers, so a block of 636 holds three, and the block at 6 +
    // 636 * 2 begins with record 6. Page 1 ends after 103 such blocks, as a further one would run
    // past register 65535; 103 * 3 = 309 is therefore the first record of page 2. A 1732-byte
    // record fills a block of 866 alone, and 75 of them fit on a page.
    struct Case {
        int size;
        int page;
        long first_register;
        long registers;
        int first_record;
    } cases[] = {
        {424, 1, 6, 636, 0},   {424, 1, 6 + 636 * 2, 636, 6},
        {424, 2, 6, 636, 309}, {1732, 1, 6 + 866 * 3, 866, 3},
        {1732, 2, 6, 866, 75},
    };
    for (const auto& c : cases) {
        MeterImage image({400, c.size, -1});
        select_page(image, c.page);
        const auto words = image.read(c.first_register, c.registers);
        ASSERT_TRUE(words);
        const auto record = image.record_bytes(c.first_record);
        // Registers carry two record bytes each, the first in the high half. Only the first record
        // of the block is compared, which is 212 of the 636 words for the short size.
        for (std::size_t k = 0; k < record.size(); k += 2)
            ASSERT_EQ((*words)[k / 2], (record[k] << 8) | record[k + 1]) << c.size << "/" << c.page;
    }
}

TEST(MeterImage, WaveformAgreesWithTheHarmonicBlock) {
    MeterImage image;
    for (int phase = 1; phase <= 3; ++phase) {
        const long h = MeterImage::harmonic_block(phase);
        const long w = MeterImage::waveform_block(phase);
        // The waveform block begins with its voltage scale as a float; the zero level is at w + 4
        // and the 128 voltage samples follow from w + 6.
        const double volts_per_count = image.get_float(w);
        // A register is unsigned, so the zero level and the samples are cast to 16 bits signed
        // before subtracting. Without the cast a sample of -1 would count as 65535.
        const auto zero = static_cast<std::int16_t>(image.page0(w + 4));
        double sum = 0;
        for (int k = 0; k < 128; ++k) {
            const double u =
                (static_cast<std::int16_t>(image.page0(w + 6 + k)) - zero) * volts_per_count;
            sum += u * u;
        }
        // The RMS over all 128 samples must match the voltage in the harmonic block within half a
        // percent, about 1.15 V at 230 V. That ties the two blocks to the same signal.
        const double rms = std::sqrt(sum / 128);
        const double u = image.get_float(h + 6); // block's voltage
        EXPECT_NEAR(rms, u, u * 0.005) << "phase " << phase;
        EXPECT_NEAR(image.get_float(h + 2), voltage_thd(), 1e-4);
        EXPECT_EQ(image.get_float(h + 18), 100.0f) << "fundamental is 100 %";
    }
}

TEST(MeterImage, LiveValuesLookLikeAThreePhaseSupply) {
    MeterImage image;
    for (double t : {0.0, 100.0, 1000.0}) {
        image.refresh(t);
        // Offsets count registers and a float takes two, so block + 14 is value 7 of the block and
        // block + 10 is value 5.
        for (long block : MeterImage::kRegularBlocks) {
            EXPECT_NEAR(image.get_float(block + 14), 50.0, 0.1); // frequency
            EXPECT_NEAR(image.get_float(block + 10), 0.9, 0.05); // power factor
        }
        // Voltage and current are checked on these three blocks only: 227 to 233 V, and more than
        // 2 A.
        for (long block : {0x0100L, 0x0160L, 0x01C0L}) {
            EXPECT_NEAR(image.get_float(block), 230.0, 3.0);
            EXPECT_GT(image.get_float(block + 2), 2.0f);
        }
    }
    // The loop left the image at t = 1000, so it is set back to 0 to give the energy a known
    // starting point.
    image.refresh(0);
    const float e0 = image.get_float(0x0100 + 40);
    image.refresh(3600);
    EXPECT_GT(image.get_float(0x0100 + 40), e0) << "energy grows";
}

TEST(RtuFramer, FindsRequestsInNoiseAndPieces) {
    const Bytes request = *dpm::link::read_request(1, 0x0100, 52);
    RtuFramer framer;
    // The noise holds 0x01 0x03, the same address and function that begin the real request. A
    // framer that trusted those two bytes alone would lock on in the wrong place.
    const Bytes noise{0x55, 0x01, 0x03, 0xFF};
    framer.append(noise);
    // Five of the request's eight bytes are no frame yet, but the framer has to keep them: the
    // rest arrives in the next append.
    framer.append(dpm::link::ByteView(request).first(5));
    EXPECT_FALSE(framer.take_frame());
    framer.append(dpm::link::ByteView(request).subspan(5));
    const auto frame = framer.take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, request);
    EXPECT_TRUE(framer.empty());
}

TEST(RtuFramer, AMegabyteOfJunkBeforeARequestIsDroppedInOnePass) {
    const Bytes request = *dpm::link::read_request(1, 0, 2);
    RtuFramer framer;
    // A single take_frame must get past all 1,048,576 zero bytes and still return the request
    // behind them, leaving nothing buffered.
    framer.append(Bytes(1 << 20, 0x00));
    framer.append(request);
    const auto frame = framer.take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, request);
    EXPECT_TRUE(framer.empty());
}

TEST(RtuResponder, AnswersItsAddressAndRefusesBadRanges) {
    MeterImage image;
    FaultPlan faults;
    // The clock is a function that returns 0, so the answers do not depend on when the test runs.
    RtuResponder responder(image, faults, 1, [] { return 0.0; });

    // Two registers from 0xFFFF would reach past the last one, 65535. The refusal is an exception
    // of five bytes: address, function 3 with its top bit set (0x83), a code and two bytes of CRC.
    const auto read = responder.answer(*dpm::link::read_request(1, 0xFFFF, 2));
    ASSERT_TRUE(read.reply);
    EXPECT_EQ(read.reply->size(), 5u);
    EXPECT_EQ((*read.reply)[1], 0x83);

    EXPECT_FALSE(responder.answer(*dpm::link::read_request(2, 0, 2)).reply) << "other address";

    // A read longer than one reply can carry gets an exception, not silence.
    for (long count : {32766L, 32768L, 65535L}) {
        // The request is put together by hand: address 1, function 3, start 0, then the count with
        // its high byte first. Each range ends within the 65536 registers, so it is the length of
        // the reply and not the address range that is refused.
        Bytes big{1,
                  3,
                  0,
                  0,
                  static_cast<std::uint8_t>(count >> 8),
                  static_cast<std::uint8_t>(count & 0xFF)};
        dpm::link::append_crc(big);
        const auto answer = responder.answer(big);
        ASSERT_TRUE(answer.reply) << count;
        EXPECT_EQ((*answer.reply)[1], 0x83) << count;
    }
    // The long reads of the record download must still pass: 3 header bytes, 866 * 2 = 1732 of
    // data and 2 of CRC make 1737.
    EXPECT_EQ(responder.answer(*dpm::link::read_request(1, 0, 866)).reply->size(), 1737u);

    const Bytes write = *dpm::link::write_request(1, 68, dpm::link::put_single(2.5f));
    const auto echo = responder.answer(write);
    ASSERT_TRUE(echo.reply);
    // The reply repeats the first six bytes of the request. It has a CRC of its own, which is why
    // that is checked separately.
    EXPECT_EQ(Bytes(echo.reply->begin(), echo.reply->begin() + 6),
              Bytes(write.begin(), write.begin() + 6));
    EXPECT_TRUE(dpm::link::crc_ok(*echo.reply));
    EXPECT_EQ(image.get_float(68), 2.5f);
}

TEST(MeterServer, ABusAnswersEachAddressFromItsOwnMeterAndNoOther) {
    MeterImage image;
    FaultPlan faults;
    ServerOptions options;
    options.address = 1;
    options.more_addresses = {2, 3};
    MeterServer server(image, faults, options);
    ASSERT_TRUE(server.image_at(2) && server.image_at(3));
    // The first address answers from the caller's own image, the further ones from images reached
    // through the server. An address without a meter gives null.
    EXPECT_EQ(server.image_at(1), &image);
    EXPECT_EQ(server.image_at(4), nullptr);

    // Reads one float from a meter, or nothing when the line stays silent. Each call is a request
    // that the addressed meter's fault plan counts, so adding a call for meter 3 further up would
    // shift the silent requests tested at the end.
    const auto power = [&](std::uint8_t address) -> std::optional<float> {
        const auto answer = server.answer(*dpm::link::read_request(address, 0x0104, 2));
        if (!answer.reply) return std::nullopt;
        EXPECT_EQ((*answer.reply)[0], address);
        return dpm::link::get_single(*answer.reply, 0, 3); // the data follow 3 header bytes
    };
    ASSERT_TRUE(power(1) && power(2) && power(3));
    EXPECT_NE(*power(1), *power(2)) << "each meter measures its own load";
    EXPECT_FALSE(power(4)) << "no meter at 4";

    // A parameter written to one meter stays there.
    const float before = server.image_at(3)->get_float(68);
    ASSERT_TRUE(server.answer(*dpm::link::write_request(2, 68, dpm::link::put_single(7.5f))).reply);
    EXPECT_EQ(server.image_at(2)->get_float(68), 7.5f);
    EXPECT_EQ(server.image_at(3)->get_float(68), before);

    // A meter switched off for its requests 3 and 4 (its first was read above) comes back at
    // its 5th.
    server.faults_at(3)->silence(3, 4);
    // This is meter 3's second request, so the two after it are the silent third and fourth. The
    // image_at look-ups above do not go over the line and are not counted.
    EXPECT_TRUE(power(3));
    EXPECT_FALSE(power(3));
    EXPECT_FALSE(power(3));
    EXPECT_TRUE(power(3));
    EXPECT_TRUE(power(2)) << "the others answer meanwhile";
}

namespace {

// The installations dpm-meter's options give.
dpm::Result<Installations> installations_of(const QStringList& args) {
    const InstallationOptions options;
    QCommandLineParser cli;
    cli.addOptions(options.all());
    // parse() takes the program name as its first entry, hence the "dpm-meter" in front. Unlike
    // process(), it reports an error by its return value and does not end the test program.
    EXPECT_TRUE(cli.parse(QStringList{QStringLiteral("dpm-meter")} + args))
        << cli.errorText().toStdString();
    return read_installations(cli, options);
}

// A panel: eight meters on one line, standing still at their values of t = 0.
struct Panel {
    static ServerOptions eight() {
        ServerOptions options;
        options.address = 1;
        options.more_addresses = {2, 3, 4, 5, 6, 7, 8};
        // Values held at t = 0 let the tests compare a reply with phase_values(0, ...) and
        // total_values(0, ...) exactly.
        options.frozen = true;
        return options;
    }
    // set_installation is called on no object, so what it sets outlives the panel. Resetting it
    // here keeps one case's faults out of the next.
    ~Panel() { set_installation({}); }
    // The image and the fault plan come before the server, which is built from them: members are
    // constructed in this order and destroyed in reverse.
    MeterImage image;
    FaultPlan faults;
    MeterServer server{image, faults, eight()};
};

// Block `block` (0..2: A, B, C; 3: the total) of the meter at `address`, as it answers it.
std::vector<float> block_of(MeterServer& server, std::uint8_t address, int block) {
    const auto answer =
        server.answer(*dpm::link::read_request(address, MeterImage::kRegularBlocks[block], 52));
    // Silence gives an empty vector, so callers check for 26 values before they index. A float
    // missing from the reply becomes NAN, which fails any comparison.
    std::vector<float> values;
    if (!answer.reply) return values;
    for (long k = 0; k < 26; ++k)
        values.push_back(dpm::link::get_single(*answer.reply, k, 3).value_or(NAN));
    return values;
}

} // namespace

TEST(MeterServer, AFaultGivenWithAnAddressIsThatMetersAlone) {
    const auto installations =
        installations_of({"--wiring", "3:ct-reversed:B", "--ct-factor", "5:40", "--thd-u", "6"});
    ASSERT_TRUE(installations) << installations.error().toStdString();
    Panel panel;
    ASSERT_TRUE(install(*installations, panel.server));
    // What every meter on the panel shares: the distortion was given without an address, while the
    // reversed transformer and the ratio belong to meters 3 and 5.
    Installation supply;
    supply.thd_u = 6;
    const struct {
        std::uint8_t address;
        int reversed; // phase
        double factor;
    } cases[] = {{1, 0, 1}, {2, 0, 1}, {3, 2, 1}, {4, 0, 1}, {5, 0, 40}, {6, 0, 1}, {8, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("meter " + std::to_string(c.address));
        for (int phase = 1; phase <= 3; ++phase) {
            SCOPED_TRACE("phase " + std::to_string(phase));
            // As the panel is frozen, one healthy set per phase serves as the reference for all
            // addresses, and the faults are applied to it below.
            const CoreValues healthy = phase_values(0, phase, supply);
            const std::vector<float> v = block_of(panel.server, c.address, phase - 1);
            ASSERT_EQ(v.size(), 26u);
            // A reversed transformer turns the sign of active and reactive power on its own phase
            // only; current and apparent power stay positive.
            const double sign = c.reversed == phase ? -1 : 1;
            EXPECT_FLOAT_EQ(v[0], healthy[0]) << "the voltage as it is";
            EXPECT_FLOAT_EQ(v[1], healthy[1] * c.factor) << "current";
            EXPECT_FLOAT_EQ(v[2], healthy[2] * c.factor * sign) << "active power";
            EXPECT_FLOAT_EQ(v[3], healthy[3] * c.factor * sign) << "reactive power";
            EXPECT_FLOAT_EQ(v[4], healthy[4] * c.factor) << "apparent power";
            // Reversal turns the angle by half a circle, and remainder folds the result back into
            // -180..180: 25 degrees becomes 205 and then -155.
            EXPECT_NEAR(
                v[6], c.reversed == phase ? std::remainder(healthy[6] + 180.0, 360.0) : healthy[6],
                1e-3)
                << "angle";
            EXPECT_FLOAT_EQ(v[17], healthy[17]) << "THD-U of the supply every meter has";
            EXPECT_FLOAT_EQ(v[20], healthy[20] * c.factor) << "energy counted through the ratio";
        }
        const std::vector<float> total = block_of(panel.server, c.address, 3);
        ASSERT_EQ(total.size(), 26u);
        EXPECT_FLOAT_EQ(total[2], total_values(0, installations->of(c.address))[2]);
    }
    // The harmonic block's currents and the waveform's current scale go with the ratio.
    const long h = MeterImage::harmonic_block(1), w = MeterImage::waveform_block(1);
    // Meter 4 has neither fault and is the yardstick for meter 5, whose ratio is 40.
    EXPECT_FLOAT_EQ(panel.server.image_at(5)->get_float(h + 14),
                    40 * panel.server.image_at(4)->get_float(h + 14));
    EXPECT_FLOAT_EQ(panel.server.image_at(5)->get_float(w + 2),
                    40 * panel.server.image_at(4)->get_float(w + 2));
    // Only the scale may carry the ratio. If the raw samples grew too, the current would be
    // multiplied twice.
    EXPECT_EQ(panel.server.image_at(5)->page0(w + 134), panel.server.image_at(4)->page0(w + 134))
        << "the samples count what the input sees";
}

TEST(MeterServer, InstallationOptionsAreCheckedAgainstTheLine) {
    const struct {
        const char* name;
        QStringList args;
        // `reads` tells whether the options make sense by themselves, `installs` whether this line
        // has the meters they name. A wrong address such as 248 fails the first, a valid but
        // absent one such as 9 the second.
        bool reads, installs;
        // Per address 1..8: the phase with its transformer reversed and the ratio factor.
        std::array<int, 8> reversed;
        std::array<double, 8> factor;
    } cases[] = {
        {"without an address: every meter",
         {"--wiring", "ct-reversed:A", "--ct-factor", "0.025"},
         true,
         true,
         {1, 1, 1, 1, 1, 1, 1, 1},
         {0.025, 0.025, 0.025, 0.025, 0.025, 0.025, 0.025, 0.025}},
        {"one meter's own beside every meter's",
         {"--wiring", "2:lost-voltage:C", "--wiring", "ct-reversed:B"},
         true,
         true,
         {2, 2, 2, 2, 2, 2, 2, 2},
         {1, 1, 1, 1, 1, 1, 1, 1}},
        {"no meter at 9",
         {"--wiring", "2:lost-voltage:C", "--wiring", "9:ct-reversed:B"},
         true,
         false,
         {},
         {}},
        {"two of a kind on one meter",
         {"--wiring", "3:ct-reversed:B", "--wiring", "3:ct-reversed:C"},
         false,
         false,
         {},
         {}},
        {"two of a kind, one of them every meter's",
         {"--wiring", "3:ct-reversed:C", "--wiring", "ct-reversed:B"},
         false,
         false,
         {},
         {}},
        {"two ratios on one meter",
         {"--ct-factor", "5:40", "--ct-factor", "40"},
         false,
         false,
         {},
         {}},
        {"no address", {"--wiring", "x:ct-reversed:B"}, false, false, {}, {}},
        {"no such address", {"--wiring", "248:ct-reversed:B"}, false, false, {}, {}},
        {"no ratio", {"--ct-factor", "0"}, false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto installations = installations_of(c.args);
        ASSERT_EQ(installations.ok(), c.reads);
        if (!installations) continue;
        // A fresh panel for each case, so no fault is carried over from the case before.
        Panel panel;
        const auto installed = install(*installations, panel.server);
        ASSERT_EQ(installed.ok(), c.installs);
        if (!installed) {
            // The fault for meter 2 was valid and came first, yet it must not be in place: install
            // either takes all the options or changes nothing.
            EXPECT_EQ(panel.server.image_at(2)->installation().lost_voltage, 0)
                << "nothing changed";
            continue;
        }
        for (std::uint8_t a = 1; a <= 8; ++a) {
            // Phases are numbered from 1 for A, and 0 means no fault.
            const Installation& i = panel.server.image_at(a)->installation();
            EXPECT_EQ(i.ct_reversed, c.reversed[a - 1U]) << int(a);
            EXPECT_EQ(i.ct_factor, c.factor[a - 1U]) << int(a);
            // Only meter 2 in the second case has lost a phase, C being 3. It keeps the reversed B
            // of every meter as well, since the two are different kinds of fault.
            EXPECT_EQ(i.lost_voltage, a == 2 && c.args.contains("2:lost-voltage:C") ? 3 : 0)
                << int(a);
        }
    }
}

TEST(AddressList, ReadsWhatOperatorsWrite) {
    using dpm::link::parse_address_list;
    using List = std::vector<std::uint8_t>;
    // A range includes both its ends, so 5-7 gives 5, 6 and 7.
    EXPECT_EQ(parse_address_list("1,3,5-7"), (List{1, 3, 5, 6, 7}));
    EXPECT_EQ(parse_address_list("1-8")->size(), 8u);
    EXPECT_EQ(parse_address_list("247"), (List{247}));
    // Addresses run from 1 to 247. Also refused are empty entries, ranges that run backwards,
    // spaces, and an address named twice, even when a range covers it as in "1-3,2".
    for (const char* bad : {"", "0", "248", "1,", ",1", "3-1", "1-2-3", "a", "1,1", "1-3,2", " 1"})
        EXPECT_FALSE(parse_address_list(bad)) << bad;
}

TEST(FaultPlan, ParsesSpecsAndServesThemByRequestNumber) {
    FaultPlan plan;
    // parse returns something true when it refuses a spec, so false is success here. Accepted
    // specs add up: both of these are in force at once.
    EXPECT_FALSE(plan.parse("silent@2,4"));
    EXPECT_FALSE(plan.parse("delay=1500@3"));
    for (const char* bad : {"silent", "bogus@1", "crc@x", "crc@0", "delay=x@1"})
        EXPECT_TRUE(plan.parse(bad)) << bad;
    // What requests 1 to 5 get. The refused specs above were put to the same plan and must have
    // left no trace in it.
    const FaultKind expected[] = {FaultKind::None, FaultKind::Silent, FaultKind::Delay,
                                  FaultKind::Silent, FaultKind::None};
    for (auto kind : expected)
        EXPECT_EQ(plan.next().kind, kind);
    EXPECT_EQ(plan.summary(), "silent 2, crc 0, short 0, exception 0, garbage 0, delay 1, late 0");

    FaultPlan a, b;
    a.random(0.5, 42);
    b.random(0.5, 42);
    int failed = 0;
    for (int k = 0; k < 200; ++k) {
        const auto fa = a.next().kind;
        EXPECT_EQ(fa, b.next().kind) << "same seed, same faults";
        failed += fa != FaultKind::None;
    }
    // About 100 of 200 requests should fail, with a standard deviation near 7, so the limits are
    // over five deviations away. The fixed seed makes the count the same on each run.
    EXPECT_GT(failed, 60);
    EXPECT_LT(failed, 140);

    FaultPlan late;
    late.random(1.0, 3, 80); // every request fails; late replies are one of the kinds
    int delays = 0;
    // The kinds are drawn at random, so the test asks only for at least one delay in 120 requests,
    // and that each delay has the 80 ms given.
    for (int k = 0; k < 120; ++k) {
        const auto f = late.next();
        if (f.kind == FaultKind::Delay) {
            ++delays;
            EXPECT_EQ(f.delay_ms, 80);
        }
    }
    EXPECT_GT(delays, 0);
}

TEST(MeterProcess, TcpHostItCannotReadIsRefused) {
    for (const char* spec : {"nohost:0", "999.1.1.1:0"}) {
        QProcess meter;
        meter.start(QStringLiteral(DPM_METER_BIN),
                    {QStringLiteral("--tcp"), QString::fromLatin1(spec)});
        // The meter has to end by itself; one that accepted the host would go on running until the
        // wait times out.
        ASSERT_TRUE(meter.waitForFinished(5000)) << spec;
        EXPECT_EQ(meter.exitCode(), 2) << spec;
        EXPECT_TRUE(meter.readAllStandardError().contains("bad --tcp host")) << spec;
    }
    QProcess loopback6;
    loopback6.start(QStringLiteral(DPM_METER_BIN),
                    {QStringLiteral("--tcp"), QStringLiteral("[::1]:0")});
    // The first output shows that the IPv6 address was accepted. Port 0 leaves the choice of port
    // to the system, so only the text before it is compared.
    ASSERT_TRUE(loopback6.waitForReadyRead(5000));
    EXPECT_TRUE(loopback6.readAllStandardOutput().startsWith("tcp ::1:"));
    loopback6.terminate();
    loopback6.waitForFinished(3000);
}

TEST(MeterProcess, InstallationFaultsItCannotHoldAreRefused) {
    QTemporaryDir dir;
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--wiring", "ct-reversed:D"}, "--wiring: not understood: ct-reversed:D"},
        {{"--wiring", "swap:AA"}, "--wiring: not understood: swap:AA"},
        // One fault of each kind: a second one would replace the first unseen.
        {{"--wiring", "ct-reversed:A", "--wiring", "ct-reversed:B"},
         "--wiring: one fault of each kind: ct-reversed:B"},
        {{"--wiring", "swap:AB", "--wiring", "swap:BC"},
         "--wiring: one fault of each kind: swap:BC"},
        {{"--wiring", "lost-voltage:A", "--wiring", "lost-voltage:A"},
         "--wiring: one fault of each kind: lost-voltage:A"},
        {{"--thd-u", "31"}, "--thd-u takes 0..30 percent"},
        // A meter's own fault: of a meter on the line.
        {{"--wiring", "2:ct-reversed:B"}, "--wiring, --ct-factor: no meter at address 2"},
        {{"--addresses", "1-8", "--ct-factor", "9:40"},
         "--wiring, --ct-factor: no meter at address 9"},
        {{"--ct-factor", "0"}, "--ct-factor takes [ADDR:]FACTOR, FACTOR 0.001..1000: 0"},
    };
    // A failed ASSERT inside the helper returns from the helper alone, so the remaining cases
    // still run.
    for (const auto& c : cases)
        dpm::test::expect_meter_refuses(dir, c.args, c.says);
}

TEST(MeterProcess, PacedRepliesToOneClientDoNotStarveAnotherOrTheStop) {
    QProcess meter;
    meter.start(QStringLiteral(DPM_METER_BIN),
                {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--baud"),
                 QStringLiteral("9600"), QStringLiteral("--frozen")});
    ASSERT_TRUE(meter.waitForReadyRead(5000));
    const QByteArray line = meter.readAllStandardOutput();
    // The port is whatever follows the last colon of the start line, without the line end. Text
    // that is no number gives 0, which the next check catches.
    const quint16 port =
        static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
    ASSERT_GT(port, 0);
    const Bytes request = *dpm::link::read_request(1, 0x0100, 52); // 8 + 109 bytes: ~0.12 s a reply
    const QByteArray frame(reinterpret_cast<const char*>(request.data()),
                           static_cast<qsizetype>(request.size()));
    QTcpSocket busy, other;
    busy.connectToHost(QHostAddress::LocalHost, port);
    other.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(busy.waitForConnected(3000) && other.waitForConnected(3000));
    busy.write(frame.repeated(20)); // about 2.4 s of line time
    busy.flush();
    // Gives the burst time to reach the meter before the other client asks. 50 ms is less than one
    // paced reply takes, so nearly all of the burst is still waiting.
    QTest::qWait(50);
    other.write(frame);
    other.flush();
    // A reply may arrive in pieces, so this waits until all 109 bytes are there: 3 of header, 104
    // of data, 2 of CRC. A wait that times out ends the loop and leaves the failure to the check
    // below.
    while (other.bytesAvailable() < 109 && other.waitForReadyRead(3000)) {
    }
    EXPECT_EQ(other.bytesAvailable(), 109);
    busy.waitForReadyRead(100);
    // All twenty replies would be 2180 bytes. Having fewer shows that the other client did not
    // have to wait for the whole burst.
    EXPECT_LT(busy.bytesAvailable(), 20 * 109) << "the other client was answered in between";

    meter.terminate(); // in the middle of the burst
    // The limit is shorter than the line time the burst has left when the other client is answered
    // early, about 2 s, so a meter that first sent every queued reply would miss it.
    EXPECT_TRUE(meter.waitForFinished(1500));
}
