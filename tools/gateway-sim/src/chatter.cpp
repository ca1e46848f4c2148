/*
 * Builds chat messages at random from two fixed tables of sentences. line first rolls how many
 * sentences to use, then sentence picks each one from the English or the Chinese table. All draws
 * come from the one generator in _random, so each call moves on what later calls return, and the
 * same text comes back only for the same seed and the same order of calls.
 */
#include "tools/gateway-sim/src/chatter.h"

#include <array>

namespace gwsim {

namespace {

// The array length is deduced from the entries and read through size(), so a sentence can be added
// without other edits, though that changes what a given seed produces.
constexpr std::array kChatterEnglish{
    u"Sounds good.",
    u"On my way!",
    u"Can we move it to three?",
    u"I'll send the slides tonight.",
    u"Did anyone see the new release notes?",
    u"Haha, exactly.",
    u"Thanks, that helps a lot.",
    u"Let me check and get back to you.",
    u"The train is late again, start without me.",
    u"Lunch at the noodle place?",
    u"I pushed a fix, can you try it?",
    u"Happy Friday everyone!",
    u"That photo is amazing.",
    u"Who has the key to the meeting room?",
    u"I think we should keep it simple for the first version.",
    u"Not sure, ask Dave, he knows the numbers.",
    u"Meeting notes are in the shared folder.",
    u"Coffee?",
    u"Running ten minutes late, sorry.",
    u"Good morning!",
    u"Let's do it next week when everyone is back.",
    u"The build is green again.",
    u"I'm working from home today.",
    u"Nice, congrats!",
    u"Could you review my draft when you have a minute?",
    u"It rained all day here.",
    u"We need more oolong for the office.",
    u"The venue confirmed, we're all set for Saturday.",
    u"Does anyone have a charger I can borrow?",
    u"Agreed.",
    u"I booked the tickets.",
    u"See you tomorrow.",
};

constexpr std::array kChatterChinese{
    u"好的，没问题。",
    u"我在路上了！",
    u"能改到三点吗？",
    u"今晚我把幻灯片发给你。",
    u"有人看了新的版本说明吗？",
    u"哈哈，说得对。",
    u"谢谢，帮了大忙。",
    u"我查一下再回复你。",
    u"火车又晚点了，你们先开始吧。",
    u"中午去吃面吗？",
    u"我提交了修复，你试试看？",
    u"周五快乐！",
    u"这张照片太美了。",
    u"会议室的钥匙在谁那儿？",
    u"第一版我觉得越简单越好。",
    u"不太确定，问问小王，他清楚数据。",
    u"会议纪要放在共享文件夹里了。",
    u"喝咖啡吗？",
    u"抱歉，我晚到十分钟。",
    u"早上好！",
    u"等大家都回来了，下周再做吧。",
    u"构建又通过了。",
    u"我今天在家办公。",
    u"太好了，恭喜！",
    u"有空的时候能帮我看看草稿吗？",
    u"这边下了一整天的雨。",
    u"办公室的乌龙茶快没了。",
    u"场地确认了，周六一切就绪。",
    u"谁有充电器可以借我一下？",
    u"同意。",
    u"票我已经订好了。",
    u"明天见。",
};

} // namespace

int Chatter::between(int low, int high) {
    // bounded leaves out its upper limit, hence the + 1: between(2, 3) draws 0 or 1 and adds 2.
    // low must not exceed high.
    return low + static_cast<int>(_random.bounded(static_cast<quint32>(high - low + 1)));
}

bool Chatter::chance(int percent) {
    // The draw is 0 to 99, so chance(20) holds for 20 values of 100, chance(0) never and
    // chance(100) always.
    return static_cast<int>(_random.bounded(100u)) < percent;
}

QString Chatter::sentence(bool chinese) {
    if (chinese) {
        return QString::fromUtf16(
            kChatterChinese[_random.bounded(static_cast<quint32>(kChatterChinese.size()))]);
    }
    return QString::fromUtf16(
        kChatterEnglish[_random.bounded(static_cast<quint32>(kChatterEnglish.size()))]);
}

QString Chatter::line(bool chinese) {
    // Most messages are one sentence; one in five has two or three, one in twenty-five is long.
    int sentences = 1;
    // The second roll happens only when the first fails, so long texts come to 4% of the remaining
    // 80%, or 3.2% of messages.
    if (chance(20)) {
        sentences = between(2, 3);
    } else if (chance(4)) {
        sentences = between(5, 9);
    }
    QString text = sentence(chinese);
    for (int i = 1; i < sentences; ++i) {
        // The Chinese sentences end in full-width punctuation and are joined without a space.
        text += (chinese ? QString() : QStringLiteral(" ")) + sentence(chinese);
    }
    return text;
}

} // namespace gwsim
