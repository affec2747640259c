#pragma once
// Going through the self-test on the headless host: what is pressed at each
// of its waits for a key.
#include <string>
#include <vector>

#include "quiz/questions.hpp"
#include "support/harness.hpp"

namespace acidbase::test {

// The lines typed at the answer prompts, one a question (each ended by
// Enter); Space at every continue prompt before the score's.
inline std::vector<std::vector<Key>> selfTestKeys(const std::vector<std::string>& lines)
{
    std::vector<std::vector<Key>> keys{{" "}};  // the first page
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (selfTestQuestions[i].diagram != QuestionDiagram::None) keys.push_back({" "});
        keys.push_back(typed(lines[i] + "\r"));
        keys.push_back({" "});  // the answer's page
    }
    return keys;
}

// Every answer right, or every one wrong (the next number after the right one).
inline std::vector<std::string> rightAnswers()
{
    std::vector<std::string> lines;
    for (const Question& q : selfTestQuestions) lines.push_back(std::to_string(q.right));
    return lines;
}
inline std::vector<std::string> wrongAnswers()
{
    std::vector<std::string> lines;
    for (const Question& q : selfTestQuestions) lines.push_back(std::to_string(q.right % 4 + 1));
    return lines;
}

} // namespace acidbase::test
