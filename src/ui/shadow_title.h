#pragma once
// A window title drawn twice, the second copy in white and slightly offset
// behind the first, so that it seems to cast a shadow.

#include <QWidget>

class QLabel;

namespace dpm::ui {

class ShadowTitle : public QWidget {
    Q_OBJECT
public:
    // `name` gives the two labels their object names: name_0 (front), name_1 (shadow).
    ShadowTitle(const QString& text, int point_size, const QString& name,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* front_;
    QLabel* shadow_;
};

} // namespace dpm::ui
