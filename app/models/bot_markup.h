#pragma once

#include "app/models/text_entities.h"

#include <QStringView>

namespace tovik {

// What reading a bot's markup made, and what it cost.
struct BotMarkup {
    // The plain text, with the mentions and bold runs the markup stood for.
    EntityText parsed;
    // How many code units the reading looked at, every look counted: the work a text costs.
    qsizetype unitsRead = 0;
};

// Reads the markup that bots write in place of entities: "**bold**", and mentions written as
// "@[name" U+E006 digits U+E007 "](uid)". Anything else, incomplete markup included, stays as it
// is.
BotMarkup readBotMarkup(QStringView text);

} // namespace tovik
