#include "app/core/dialogs/message_service.h"

#include <gtest/gtest.h>

using tovik::MessageService;

TEST(MessageOrder, SentMessagesByIdThenPlaceholdersByClientId) {
    struct Case {
        std::int64_t idA;
        const char* clientA;
        std::int64_t idB;
        const char* clientB;
        int sign;
    };
    const Case cases[] = {
        {5, "x", 7, "a", -1}, {7, "", 5, "", 1},   {0, "a", 7, "", 1},
        {7, "z", 0, "a", -1}, {0, "b", 0, "a", 1}, {0, "a", 0, "a", 0},
    };
    for (const auto& c : cases) {
        const int result = MessageService::compareKeys(c.idA, QString::fromLatin1(c.clientA), c.idB,
                                                       QString::fromLatin1(c.clientB));
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.idA << c.clientA << " vs " << c.idB << c.clientB;
    }
}
