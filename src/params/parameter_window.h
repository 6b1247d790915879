#pragma once
// The parameter window frm_qt ("仪表参数设置"): the general frame on the left,
// the alarm frame on the right, presets, "召测" and "设置", the status line
// and the identification area; "退出" at the top right. Every control is
// built from the parameter map and shows the tool's state; edits go back to
// the tool, which runs the actions.

#include "params/file_comparison.h"
#include "params/parameter_tool.h"
#include "ui/tool_window.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace dpm::params {

class ParameterWindow : public ui::ToolWindow {
    Q_OBJECT
public:
    explicit ParameterWindow(app::AppContext& app, QWidget* parent = nullptr);

    ParameterForm& form() { return *form_; }
    // CurtButton1(0) "召测" and CurtButton1(1) "设置"; false when refused.
    bool start(ParameterTool::Action action);
    // "与文件比较": asks for a parameter file, reads the meter and shows where they differ.
    bool compare_with_file();
    QPushButton* compare_button() const { return compare_; }
    // The controls of map row k: its selection box and one widget per field.
    QCheckBox* selection(std::size_t k) const { return rows_[k].select; }
    QWidget* field(std::size_t k, std::size_t f) const { return rows_[k].fields[f]; }
    QPushButton* button(int index) const; // 0 "召测", 1 "设置", 2 "退出"
    QLabel* status_line() const { return status_; }
    QLabel* identification() const { return id_; }

private:
    struct RowControls {
        QCheckBox* select = nullptr;
        std::vector<QWidget*> fields;
    };
    QWidget* make_field(std::size_t row, std::size_t f, QWidget* parent);
    void refresh();
    void show_state() override { refresh(); }

    std::shared_ptr<ParameterForm> form_;
    std::vector<RowControls> rows_;
    std::array<QPushButton*, 3> buttons_{};
    std::array<QRadioButton*, 3> presets_{};
    QPushButton* compare_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* id_ = nullptr;
};

} // namespace dpm::params
