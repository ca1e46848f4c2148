#pragma once

#include "app/widgets/message/message_menu.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/secondary_click.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tovik::test {

// The labels of a menu panel's rows, in order.
inline QStringList labelsOf(const MessageMenuPanel& panel) {
    QStringList labels;
    for (const MenuAction& action : panel.actions()) {
        labels << action.label;
    }
    return labels;
}

// Clicks the row of a panel that carries `label`.
inline void chooseRow(MessageMenuPanel& panel, const QString& label) {
    const QStringList labels = labelsOf(panel);
    const qsizetype index = labels.indexOf(label);
    ASSERT_GE(index, 0) << label.toStdString() << " not in " << labels.join(", ").toStdString();
    const QPointF centre = panel.rows()[static_cast<std::size_t>(index)].center();
    hover(panel, centre);
    click(panel, centre);
}

} // namespace tovik::test
