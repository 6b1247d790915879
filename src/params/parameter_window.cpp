#include "params/parameter_window.h"

#include "params/differences_dialog.h"
#include "ui/shadow_title.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dpm::params {

namespace {
// Alarm rows number their names by field: for row r, field 0 is Check1_r, field 1 Text1_r and a
// later one Text1_(32 + r), which keeps the two texts of a row apart. Other rows ignore f and
// count from 1: row 12 gives Combo2_1, row 59 gives Combo2_48, whatever widget the field gets.
QString control_name(const RowSpec& row, std::size_t f) {
    if (!row.alarm()) return QStringLiteral("Combo2_%1").arg(row.row - 11);
    if (f == 0) return QStringLiteral("Check1_%1").arg(row.row);
    return QStringLiteral("Text1_%1").arg(f == 1 ? row.row : 32 + row.row);
}
} // namespace

// The row controls are made before the frames because the layouts below only pick them out of
// rows_. The first refresh() has to come last, since it dereferences status_, id_, compare_ and
// all of buttons_.
ParameterWindow::ParameterWindow(app::AppContext& app, QWidget* parent)
    : ui::ToolWindow(app, parent), form_(std::make_shared<ParameterForm>()) {
    setObjectName(QStringLiteral("frm_qt"));
    setWindowTitle(tr("仪表参数设置 [") + app.preferences.main_title() + QLatin1Char(']'));
    move(0, 0); // the top left corner of the screen

    const auto& map = parameter_map();
    rows_.resize(map.size());
    for (std::size_t k = 0; k < map.size(); ++k) {
        auto* box = new QCheckBox(display_text(map[k].caption), this);
        box->setObjectName(QStringLiteral("Check2_%1").arg(map[k].row));
        // clicked comes from a click, not from setChecked(), so refresh() can set the box without
        // sending the value back.
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) { form_->set_selected(k, on); });
        rows_[k].select = box;
        for (std::size_t f = 0; f < map[k].fields.size(); ++f)
            rows_[k].fields.push_back(make_field(k, f, this));
    }

    // Title drawn twice, slightly offset, for its shadow; "退出" top right.
    auto* title_box = new ui::ShadowTitle(tr("仪表参数设置"), 16, QStringLiteral("Label1"), this);
    title_box->setMinimumHeight(34);
    buttons_[2] = new QPushButton(tr("退出"), this);
    buttons_[2]->setObjectName(QStringLiteral("CurtButton2"));
    set_exit_button(buttons_[2]);
    auto* top = new QHBoxLayout;
    top->addWidget(title_box, 1);
    top->addWidget(buttons_[2]);

    // "常规参数": every parameter row from 12 to 53, caption box and control.
    auto* general = new QGroupBox(tr("常规参数"), this);
    auto* ggrid = new QGridLayout(general);
    // Counts grid lines apart from k, so that skipped map rows leave no gap.
    int line = 0;
    for (std::size_t k = 0; k < map.size(); ++k) {
        if (map[k].alarm() || map[k].row > 53) continue;
        ggrid->addWidget(rows_[k].select, line, 0);
        ggrid->addWidget(rows_[k].fields[0], line, 1);
        ++line;
    }

    // "报警参数设置": the alarm table, then rows 54..57 left and 58, 59 right.
    auto* alarms = new QGroupBox(tr("报警参数设置"), this);
    auto* acol = new QVBoxLayout(alarms);
    auto* table = new QGridLayout;
    // Only marked for translation here; the loop looks the texts up at run time, and its context
    // has to match the one in the marks.
    const char* headings[] = {
        QT_TRANSLATE_NOOP("dpm::params", "报警设置"), QT_TRANSLATE_NOOP("dpm::params", "使能"),
        QT_TRANSLATE_NOOP("dpm::params", "上限值"), QT_TRANSLATE_NOOP("dpm::params", "下限值")};
    for (int c = 0; c < 4; ++c)
        table->addWidget(
            new QLabel(QCoreApplication::translate("dpm::params", headings[c]), alarms), 0, c);
    for (std::size_t k = 0; k < 3; ++k) {
        table->addWidget(rows_[k].select, static_cast<int>(k) + 1, 0);
        for (std::size_t f = 0; f < 3; ++f)
            table->addWidget(rows_[k].fields[f], static_cast<int>(k) + 1, static_cast<int>(f) + 1);
    }
    // Adding the filled layout also moves its row controls from the window into the alarms box.
    acol->addLayout(table);
    auto* more = new QGridLayout;
    int left_line = 0, right_line = 0;
    for (std::size_t k = 0; k < map.size(); ++k) {
        if (map[k].row < 54) continue;
        const bool right = map[k].row >= 58;
        const int at = right ? right_line++ : left_line++;
        more->addWidget(rows_[k].select, at, right ? 2 : 0);
        more->addWidget(rows_[k].fields[0], at, right ? 3 : 1);
    }
    acol->addLayout(more);

    // Presets, actions, status line, identification.
    auto* presets = new QHBoxLayout;
    const char* preset_captions[] = {QT_TRANSLATE_NOOP("dpm::params", "常规"),
                                     QT_TRANSLATE_NOOP("dpm::params", "全不选"),
                                     QT_TRANSLATE_NOOP("dpm::params", "全选")};
    // k is cast to Preset, so the captions have to stay in the order of that enum's values.
    for (int k = 0; k < 3; ++k) {
        auto* option =
            new QRadioButton(QCoreApplication::translate("dpm::params", preset_captions[k]), this);
        option->setObjectName(QStringLiteral("Option1_%1").arg(k));
        connect(option, &QRadioButton::clicked, this,
                [this, k] { form_->apply_preset(static_cast<Preset>(k)); });
        presets_[static_cast<std::size_t>(k)] = option;
        presets->addWidget(option);
    }
    // setChecked() emits no clicked, so this marks the first preset without applying it to the
    // form.
    presets_[0]->setChecked(true);
    presets->addStretch();
    const char* action_captions[] = {QT_TRANSLATE_NOOP("dpm::params", "召测"),
                                     QT_TRANSLATE_NOOP("dpm::params", "设置")};
    for (int k = 0; k < 2; ++k) {
        auto* b =
            new QPushButton(QCoreApplication::translate("dpm::params", action_captions[k]), this);
        b->setObjectName(QStringLiteral("CurtButton1_%1").arg(k));
        b->setMinimumHeight(32);
        buttons_[static_cast<std::size_t>(k)] = b;
        presets->addWidget(b);
    }
    compare_ = new QPushButton(tr("与文件比较"), this);
    compare_->setObjectName(QStringLiteral("CompareFile"));
    compare_->setMinimumHeight(32);
    compare_->setToolTip(tr("读出仪表参数，与参数文件比较（只读不写）"));
    presets->addWidget(compare_);
    connect(compare_, &QPushButton::clicked, this, [this] { compare_with_file(); });
    buttons_[0]->setToolTip(tr("读出仪表型号、版本和全部参数"));
    buttons_[1]->setToolTip(tr("把勾选的参数写入仪表"));
    connect(buttons_[0], &QPushButton::clicked, this,
            [this] { start(ParameterTool::Action::Read); });
    connect(buttons_[1], &QPushButton::clicked, this,
            [this] { start(ParameterTool::Action::Write); });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label2_1"));
    id_ = new QLabel(this);
    id_->setObjectName(QStringLiteral("Label4"));
    id_->setWordWrap(true);
    id_->setMinimumHeight(48);
    id_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A plain label leaves its background unpainted; without this the grey set in the palette
    // would not show.
    id_->setAutoFillBackground(true);
    QPalette ip = id_->palette();
    ip.setColor(QPalette::Window, QColor(224, 224, 224));
    id_->setPalette(ip);

    auto* right = new QVBoxLayout;
    right->addWidget(alarms);
    right->addLayout(presets);
    right->addWidget(status_);
    right->addWidget(id_);
    right->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(general, 1);
    body->addLayout(right, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(body, 1);

    // The window is the receiver, so Qt drops the connection when the window goes, even if the
    // shared form lives on.
    connect(form_.get(), &ParameterForm::changed, this, &ParameterWindow::refresh);
    refresh();
}

// The busy check comes before new, so a refused call creates no tool. The tool is given form_, the
// same form the controls write to and refresh() reads.
bool ParameterWindow::start(ParameterTool::Action action) {
    if (busy()) return false;
    return run(new ParameterTool(app_, form_, action));
}

// The result is what run() answers, not whether differences were found; those come through
// compared. The connection is made before run() so that no early signal is missed.
bool ParameterWindow::compare_with_file() {
    if (busy()) return false;
    auto* job = new FileComparison(app_);
    connect(job, &FileComparison::compared, this,
            [this](const QString& file, const std::vector<Difference>& differences) {
                show_differences(this, file, differences);
            });
    return run(job);
}

// Picks the widget by the field's kind and wires it to the fitting form call: choose() for a list
// entry, type() for typed text, set_flag() for a box. The handlers hold k and f by value, so they
// still address the right field after this call returns.
QWidget* ParameterWindow::make_field(std::size_t k, std::size_t f, QWidget* parent) {
    const RowSpec& row = parameter_map()[k];
    const FieldSpec& spec = row.fields[f];
    QWidget* w = nullptr;
    switch (spec.kind) {
    case ParamKind::List: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true); // typed text as well as a choice, as the meter's lists allow
        // Under the default policy Enter would append typed text as a new item, whose index would
        // lie beyond spec.entries.
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const QString& entry : spec.entries)
            combo->addItem(display_text(entry));
        connect(combo, &QComboBox::activated, this,
                [this, k, f](int i) { form_->choose(k, f, i); });
        // lineEdit() is null until the combo is editable, so setEditable() has to come first.
        // textEdited stays silent when refresh() sets the text.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, k, f](const QString& t) { form_->type(k, f, t); });
        w = combo;
        break;
    }
    case ParamKind::Decimal:
    case ParamKind::Whole: {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight);
        // The text is passed on as typed; nothing is checked or converted here.
        connect(edit, &QLineEdit::textEdited, this,
                [this, k, f](const QString& t) { form_->type(k, f, t); });
        w = edit;
        break;
    }
    case ParamKind::Flag: {
        auto* box = new QCheckBox(parent);
        box->setTristate(false);
        // A click sends 1 or 0, not the 2 that refresh() can show.
        connect(box, &QCheckBox::clicked, this,
                [this, k, f](bool on) { form_->set_flag(k, f, on ? 1 : 0); });
        w = box;
        break;
    }
    }
    // Each kind needs a case that sets w, as it is used here without a null test.
    w->setObjectName(control_name(row, f));
    if (spec.kind != ParamKind::Flag) w->setMinimumWidth(110);
    return w;
}

// An index outside 0 to 2 gives nullptr.
QPushButton* ParameterWindow::button(int index) const {
    return index >= 0 && index < 3 ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void ParameterWindow::refresh() {
    const auto& map = parameter_map();
    for (std::size_t k = 0; k < map.size(); ++k) {
        const RowState& state = form_->rows()[k];
        {
            const QSignalBlocker block(rows_[k].select);
            rows_[k].select->setChecked(state.selected);
        }
        for (std::size_t f = 0; f < map[k].fields.size(); ++f) {
            QWidget* w = rows_[k].fields[f];
            const QSignalBlocker block(w);
            const FieldState& s = state.fields[f];
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                combo->setCurrentIndex(s.index);
                // An entry in the interface language; what the operator typed as it is.
                const QString shown = s.index >= 0 ? combo->itemText(s.index) : s.text;
                if (combo->currentText() != shown) combo->setEditText(shown);
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                if (edit->text() != s.text) edit->setText(s.text);
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                // 2 from the meter shows a greyed box.
                box->setCheckState(s.flag == 2 ? Qt::PartiallyChecked
                                   : s.flag    ? Qt::Checked
                                               : Qt::Unchecked);
            }
        }
    }
    status_->setText(form_->status());
    status_->setVisible(form_->status_visible());
    id_->setText(form_->identification());
    // One action at a time: the buttons wait for the running one.
    for (QPushButton* b : buttons_)
        b->setEnabled(!busy());
    compare_->setEnabled(!busy());
}

} // namespace dpm::params
