#include "params/parameter_map.h"

#include "platform/number_format.h"

namespace dpm::params {

namespace {

FieldSpec list(int reg, QStringList entries, int initial_index = 0, QString text = {}) {
    return {reg, ParamKind::List, std::move(entries), initial_index, std::move(text)};
}
FieldSpec decimal(int reg) {
    return {reg, ParamKind::Decimal, {}, -1, {}};
}
FieldSpec whole(int reg, QString text = {}) {
    return {reg, ParamKind::Whole, {}, -1, std::move(text)};
}
FieldSpec flag(int reg) {
    return {reg, ParamKind::Flag, {}, -1, {}};
}

RowSpec alarm(int i, const char* caption) {
    return {i,
            QString::fromUtf8(caption),
            {flag(156 + 6 * i), decimal(158 + 6 * i), decimal(160 + 6 * i)},
            true};
}

std::vector<RowSpec> build() {
    const QStringList off_on{"关", "开"};
    std::vector<RowSpec> m{
        alarm(0, "电压报警"),
        alarm(1, "电流报警"),
        alarm(2, "功率报警"),
        {12, "电压电流倍率：", {list(64, off_on)}, true},
        {13, "倍率选择：", {list(66, {"所有相同一", "各分相独立"})}, true},
    };
    const char* ratios[] = {
        "电压倍率：", "电流倍率：", "功率倍率：", "电压倍率1:", "电流倍率1:", "功率倍率1:",
        "电压倍率2:", "电流倍率2:", "功率倍率2:", "电压倍率3:", "电流倍率3:", "功率倍率3:"};
    for (int k = 0; k < 12; ++k)
        m.push_back({14 + k, QString::fromUtf8(ratios[k]), {decimal(68 + 2 * k)}, true});
    const std::vector<RowSpec> rest{
        {31, "设置同步源：", {list(102, {"电压", "电流", "无"})}, true},
        {32,
         "数据更新  间隔时间：",
         {list(104, {"0.1秒", "0.25秒", "0.5秒", "1秒", "2秒", "5秒"})},
         true},
        {38, "积分：", {list(116, {"停止", "启动", "清零"})}, true},
        {39, "积分时间：", {whole(118, QStringLiteral("1"))}, true},
        {49, "按键保护：", {list(138, {"不保护", "保护"}, -1, QStringLiteral("1"))}, true},
        {50, "锁定数据：", {list(140, {"解锁", "锁定"}, -1, QStringLiteral("1"))}, true},
        {53,
         "设置线制：",
         {list(146, {"三相四线", "3V3A", "三相三线", "单相三线"}, -1, QStringLiteral("1"))},
         true},
        {54, "报警总控制：", {list(154, off_on, -1, QStringLiteral("关"))}, true},
        {55, "报警延迟次数：", {whole(174)}, true},
        {56, "允许零点报警：", {list(176, off_on, -1, QStringLiteral("关"))}, true},
        {57,
         "继电器动作方式：",
         {list(178, {"高低模式", "合格不合格模式"}, -1, QStringLiteral("关"))},
         false},
        {58, "允许报警闪烁：", {list(180, off_on, -1, QStringLiteral("关"))}, true},
        {59, "报警声音长度：", {whole(182)}, true},
    };
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
}

} // namespace

const std::vector<RowSpec>& parameter_map() {
    static const std::vector<RowSpec> map = build();
    return map;
}

bool preset_selects(Preset preset, const RowSpec& row) {
    switch (preset) {
    case Preset::General:
        return row.row >= 12 && row.row <= 53; // the "常规参数" frame
    case Preset::None:
        return false;
    case Preset::All:
        return true;
    }
    return false;
}

QString decimal_text(double value) {
    return platform::format_number(value, QStringLiteral("#########0.0#"));
}

} // namespace dpm::params
