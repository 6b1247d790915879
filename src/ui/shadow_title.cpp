/*
 * Stacks two labels with the same text and font, blue above white, and changes both together, so
 * that text() can answer from the front one.
 */
#include "ui/shadow_title.h"

#include <QLabel>
#include <QStackedLayout>

namespace dpm::ui {

ShadowTitle::ShadowTitle(const QString& text, int point_size, const QString& name, QWidget* parent)
    : QWidget(parent), front_(new QLabel(text, this)), shadow_(new QLabel(text, this)) {
    auto* stack = new QStackedLayout(this);
    // The default mode would show just the current label.
    stack->setStackingMode(QStackedLayout::StackAll);
    QFont f = font();
    f.setPointSize(point_size);
    f.setBold(true);
    const std::pair<QLabel*, QColor> labels[] = {{front_, QColor(0, 0, 160)},
                                                 {shadow_, QColor(Qt::white)}};
    int k = 0;
    for (const auto& [label, color] : labels) {
        label->setObjectName(name + QStringLiteral("_%1").arg(k++));
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
        stack->addWidget(label);
    }
    // Both labels fill the same rectangle; the margins move the white text right and down inside
    // its own.
    shadow_->setContentsMargins(3, 3, 0, 0);
    front_->raise();
}

void ShadowTitle::setText(const QString& text) {
    front_->setText(text);
    shadow_->setText(text);
}

QString ShadowTitle::text() const {
    return front_->text();
}

} // namespace dpm::ui
