// The clamp meter's reading against the meter's: within tolerance, a ratio
// set wrong by a whole factor either way (named with its factor), another
// difference, and nothing to compare.

#include "diagnostics/reference_check.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dpm::diagnostics;

// Feeds pairs of meter reading and reference to check_reference and compares the verdict's
// severity, factor and text. The sign of the factor carries the direction: 200.4 against 5.0 gives
// 40, while 0.126 against 5.0 gives -40. A difference that is no whole factor, such as 6.0 against
// 5.0, keeps factor 0 and is told as a percentage.
TEST(ReferenceCheck, NamesARatioSetWrongByItsFactor) {
    const struct {
        const char* name;
        Quantity quantity;
        double meter, reference;
        Severity severity;
        int factor;
        const char* says;
    } cases[] = {
        {"within", Quantity::Current, 4.9, 5.0, Severity::Good, 0, "B相电流与参考值相符"},
        {"40 times", Quantity::Current, 200.4, 5.0, Severity::Fault, 40,
         "电流互感器变比可能有误：仪表读数约为参考值的40倍"},
        {"a fortieth", Quantity::Current, 0.126, 5.0, Severity::Fault, -40,
         "电流互感器变比可能有误：仪表读数约为参考值的1/40"},
        {"voltage twice", Quantity::Voltage, 461.0, 231.0, Severity::Fault, 2,
         "电压互感器变比可能有误：仪表读数约为参考值的2倍"},
        {"off by a fifth", Quantity::Current, 6.0, 5.0, Severity::Fault, 0,
         "B相电流与参考值相差20.0%"},
        {"no current at the meter", Quantity::Current, 0.0, 5.0, Severity::Fault, 0,
         "B相电流与参考值相差100.0%"},
        {"no reference", Quantity::Current, 5.0, 0.0, Severity::Warning, 0, "参考值太小或无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReferenceVerdict v = check_reference(c.quantity, 2, c.meter, c.reference);
        EXPECT_EQ(v.severity, c.severity);
        EXPECT_EQ(v.factor, c.factor);
        EXPECT_TRUE(v.text.contains(QString::fromUtf8(c.says))) << v.text.toStdString();
    }
    // A NaN reading has to pass through to the ratio; isnan is needed because NaN compares unequal
    // even to itself.
    EXPECT_TRUE(std::isnan(check_reference(Quantity::Current, 1, NAN, 5).ratio));
}
