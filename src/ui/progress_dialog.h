#pragma once
// The wait dialog frm_press: a small frameless, topmost message window with a
// hexagonal outline, one line of large text and "确定". It does not block the
// window behind it and closes itself one second after the caller starts its
// close timer. Every caller operation on a closed dialog opens it again.

#include "platform/progress.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace dpm::ui {

class ProgressDialog : public QWidget, public platform::Progress {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    void set_message(const QString& text) override;
    void enable_button() override;
    void start_close_timer() override;

    bool is_open() const { return open_; }
    // While a message or question is open the dialog steps aside (stays
    // hidden, keeps its state and timer), so it never covers the prompt's
    // buttons; afterwards it shows again if it is still open.
    void step_aside(bool aside);
    bool aside() const { return aside_; }
    QString message() const;
    QLabel* Label2() const { return label_; }
    QPushButton* Command1() const { return button_; }
    QTimer& Timer1() { return timer_; }

    static constexpr QSize kSize{612, 95};
    static constexpr int kAnimationMs = 200;

signals:
    void closed();

private:
    void open_if_closed();
    void win_init();
    void unload();

    QWidget* panel_;
    QLabel* label_;
    QPushButton* button_;
    QTimer timer_;
    QPropertyAnimation* animation_;
    bool open_ = false;
    bool aside_ = false;
};

} // namespace dpm::ui
