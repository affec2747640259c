/*
 * Builds the data the lessons' expected pages share: it joins lists of pieces and sounds, spells
 * out runs of tones and rests, and supplies the banner, the diagram's labels and the lessons in
 * menu order.
 */
#include "chapters/lesson.hpp"

#include "kit/banner.hpp"

namespace acidbase::test::lesson {

Pieces operator+(Pieces a, const Pieces& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Sounds operator+(Sounds a, const Sounds& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Sounds rests(int count) { return Sounds(static_cast<std::size_t>(count), Sound{0, 60}); }

Sounds tones(int first, int last)
{
    Sounds out;
    const int step = last > first ? 1 : -1;
    // The loop stops one step beyond `last`, so `last` itself sounds: tones(400, 402) gives 400,
    // 401 and 402 Hz, each with its three rests. Equal ends give one tone.
    for (int f = first; f != last + step; f += step) out = out + Sounds{{f, 66}} + rests(3);
    return out;
}

Pieces banner()
{
    Pieces rows;
    for (int i = 0; i < 4; ++i) rows.push_back({15 + i, 1, equationBanner[static_cast<std::size_t>(i)], 2});
    return rows;
}

Pieces diagramFrame()
{
    return {{6, 3, "Plasma", 15},     {7, 3, "bicarb.", 15},      {13, 2, "24 mmol", 10},
            {22, 25, "Acidotic", 12}, {22, 33, "       7.4", 10}, {22, 43, "      Alkalotic", 11},
            {23, 37, "plasma pH", 15}};
}

const std::vector<const Lesson*>& lessons()
{
    static const std::vector<const Lesson*> all{&respiratoryAcidosis(), &respiratoryAlkalosis(), &nonRespiratoryAcidosis(),
                                                &nonRespiratoryAlkalosis()};
    return all;
}

} // namespace acidbase::test::lesson
