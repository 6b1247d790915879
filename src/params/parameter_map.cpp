/*
 * Builds one table of parameter rows, each with a number, a caption, its value fields and whether
 * it starts selected, and hands out the same table on every call. ParameterForm sizes its state
 * from it and addresses rows by position in the vector, which is not the row number: row 12 stands
 * at position 3. Captions and list entries stay in the source language here and are translated
 * only when display_text is called on them.
 */
#include "params/parameter_map.h"

#include "platform/language.h"
#include "platform/number_format.h"

#include <QCoreApplication>

namespace dpm::params {

namespace {

// The position of an entry is the value itself: ParameterForm::write_value returns the selected
// index and show_value takes it back. Reordering entries or inserting one before the end therefore
// changes what is written.
FieldSpec list(int reg, QStringList entries) {
    return {reg, ParamKind::List, std::move(entries)};
}
// With no entries, as for whole and flag fields, the value lives in the control's text or flag
// state instead of a list index.
FieldSpec decimal(int reg) {
    return {reg, ParamKind::Decimal, {}};
}
FieldSpec whole(int reg) {
    return {reg, ParamKind::Whole, {}};
}
FieldSpec flag(int reg) {
    return {reg, ParamKind::Flag, {}};
}

// Each alarm takes three numbers two apart, so the next starts 6 further on: i = 2 gives 168, 170
// and 172.
RowSpec alarm(int i, const char* caption) {
    return {i,
            QString::fromUtf8(caption),
            {flag(156 + 6 * i), decimal(158 + 6 * i), decimal(160 + 6 * i)},
            true};
}

std::vector<RowSpec> build() {
    // Off comes first so that its index is 0 and on is 1.
    const QStringList off_on{QT_TRANSLATE_NOOP("dpm::params", "关"),
                             QT_TRANSLATE_NOOP("dpm::params", "开")};
    std::vector<RowSpec> m{
        alarm(0, QT_TRANSLATE_NOOP("dpm::params", "电压报警")),
        alarm(1, QT_TRANSLATE_NOOP("dpm::params", "电流报警")),
        alarm(2, QT_TRANSLATE_NOOP("dpm::params", "功率报警")),
        {12, QT_TRANSLATE_NOOP("dpm::params", "电压电流倍率："), {list(64, off_on)}, true},
        {13,
         QT_TRANSLATE_NOOP("dpm::params", "倍率选择："),
         {list(66, {QT_TRANSLATE_NOOP("dpm::params", "所有相同一"),
                    QT_TRANSLATE_NOOP("dpm::params", "各分相独立")})},
         true},
    };
    const char* ratios[] = {QT_TRANSLATE_NOOP("dpm::params", "电压倍率："),
                            QT_TRANSLATE_NOOP("dpm::params", "电流倍率："),
                            QT_TRANSLATE_NOOP("dpm::params", "功率倍率："),
                            QT_TRANSLATE_NOOP("dpm::params", "电压倍率1:"),
                            QT_TRANSLATE_NOOP("dpm::params", "电流倍率1:"),
                            QT_TRANSLATE_NOOP("dpm::params", "功率倍率1:"),
                            QT_TRANSLATE_NOOP("dpm::params", "电压倍率2:"),
                            QT_TRANSLATE_NOOP("dpm::params", "电流倍率2:"),
                            QT_TRANSLATE_NOOP("dpm::params", "功率倍率2:"),
                            QT_TRANSLATE_NOOP("dpm::params", "电压倍率3:"),
                            QT_TRANSLATE_NOOP("dpm::params", "电流倍率3:"),
                            QT_TRANSLATE_NOOP("dpm::params", "功率倍率3:")};
    // Rows and numbers both follow from k: the first ratio is row 14 at 68, the last (k = 11) row
    // 25 at 90. The order of the captions above thus decides which number each one gets.
    for (int k = 0; k < 12; ++k)
        m.push_back({14 + k, QString::fromUtf8(ratios[k]), {decimal(68 + 2 * k)}, true});
    const std::vector<RowSpec> rest{
        {31,
         QT_TRANSLATE_NOOP("dpm::params", "设置同步源："),
         {list(102,
               {QT_TRANSLATE_NOOP("dpm::params", "电压"), QT_TRANSLATE_NOOP("dpm::params", "电流"),
                QT_TRANSLATE_NOOP("dpm::params", "无")})},
         true},
        {32,
         QT_TRANSLATE_NOOP("dpm::params", "数据更新  间隔时间："),
         {list(104,
               {QT_TRANSLATE_NOOP("dpm::params", "0.1秒"),
                QT_TRANSLATE_NOOP("dpm::params", "0.25秒"),
                QT_TRANSLATE_NOOP("dpm::params", "0.5秒"), QT_TRANSLATE_NOOP("dpm::params", "1秒"),
                QT_TRANSLATE_NOOP("dpm::params", "2秒"), QT_TRANSLATE_NOOP("dpm::params", "5秒")})},
         true},
        {38,
         QT_TRANSLATE_NOOP("dpm::params", "积分："),
         {list(116,
               {QT_TRANSLATE_NOOP("dpm::params", "停止"), QT_TRANSLATE_NOOP("dpm::params", "启动"),
                QT_TRANSLATE_NOOP("dpm::params", "清零")})},
         true},
        {39, QT_TRANSLATE_NOOP("dpm::params", "积分时间："), {whole(118)}, true},
        {49,
         QT_TRANSLATE_NOOP("dpm::params", "按键保护："),
         {list(138, {QT_TRANSLATE_NOOP("dpm::params", "不保护"),
                     QT_TRANSLATE_NOOP("dpm::params", "保护")})},
         true},
        {50,
         QT_TRANSLATE_NOOP("dpm::params", "锁定数据："),
         {list(140, {QT_TRANSLATE_NOOP("dpm::params", "解锁"),
                     QT_TRANSLATE_NOOP("dpm::params", "锁定")})},
         true},
        {53,
         QT_TRANSLATE_NOOP("dpm::params", "设置线制："),
         {list(146, {QT_TRANSLATE_NOOP("dpm::params", "三相四线"), "3V3A",
                     QT_TRANSLATE_NOOP("dpm::params", "三相三线"),
                     QT_TRANSLATE_NOOP("dpm::params", "单相三线")})},
         true},
        {54, QT_TRANSLATE_NOOP("dpm::params", "报警总控制："), {list(154, off_on)}, true},
        {55, QT_TRANSLATE_NOOP("dpm::params", "报警延迟次数："), {whole(174)}, true},
        {56, QT_TRANSLATE_NOOP("dpm::params", "允许零点报警："), {list(176, off_on)}, true},
        {57,
         QT_TRANSLATE_NOOP("dpm::params", "继电器动作方式："),
         {list(178, {QT_TRANSLATE_NOOP("dpm::params", "高低模式"),
                     QT_TRANSLATE_NOOP("dpm::params", "合格不合格模式")})},
         false},
        {58, QT_TRANSLATE_NOOP("dpm::params", "允许报警闪烁："), {list(180, off_on)}, true},
        {59, QT_TRANSLATE_NOOP("dpm::params", "报警声音长度："), {whole(182)}, true},
    };
    // Appended last, which keeps row numbers ascending through the table.
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
}

} // namespace

const std::vector<RowSpec>& parameter_map() {
    // Built once, on the first call, and never changed afterwards, so references to the table and
    // positions in it stay valid while the program runs.
    static const std::vector<RowSpec> map = build();
    return map;
}

bool preset_selects(Preset preset, const RowSpec& row) {
    switch (preset) {
    case Preset::General:
        // Compares the row number, not the position in the table. The alarm rows 0 to 2 and rows
        // 54 to 59 stay out.
        return row.row >= 12 && row.row <= 53; // the "常规参数" frame
    case Preset::None:
        return false;
    case Preset::All:
        return true;
    }
    return false;
}

QString decimal_text(double value) {
    // ParameterForm::write_value parses the control's text, so the digits kept here are the ones a
    // later write of a read value starts from.
    return platform::format_number(value, QStringLiteral("#########0.0#"));
}

QString display_text(const QString& text) {
    // The context has to equal the one in the QT_TRANSLATE_NOOP marks above, or the lookup misses
    // their entries.
    return platform::translated("dpm::params", text);
}

} // namespace dpm::params
