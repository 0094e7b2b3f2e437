/*
 * Turns the lives played under each player model into a printed table, a pass or fail judgement on
 * the branch shares, and an SVG chart. The three outputs share one list of splits and one way of
 * counting them, which looks up the stage that follows another in a life's path, so they agree on
 * the shares. Averages of minutes and uses take in ended lives only, while a split counts a life
 * as soon as it has left the stage. The results are returned as text; printing and saving are left
 * to the caller.
 */
#include "tools/simulator/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace balance {
namespace {

// The order of `to` matters: counts are kept by position in it, and bandTableOf takes position 0
// as branch 1, position 1 as branch 2 and so on.
struct Split {
  const char* label;  // what the lives had reached when they split
  int from;
  std::vector<int> to;
};

// Where first lives part: the two branch stages, the three questions, and the endings.
const std::vector<Split>& splits() {
  // Built on the first call and kept, so each call returns the same vector. bandTableOf relies on
  // this when it compares iterators taken from separate calls.
  static const std::vector<Split> all = {
      {"stage 2 ->", 2, {3, 4, 5}}, {"stage 6 ->", 6, {7, 8, 9}},   {"question 3 ->", 3, {6, 7}},
      {"question 4 ->", 4, {7, 8}}, {"question 8 ->", 8, {10, 11}},
  };
  return all;
}

// Compared with LifeResult::ending as whole text. An ending spelled otherwise would be counted
// under none of these, and the ending shares would add up to less than 100.
const std::array<const char*, 4> kEndings = {"9", "10", "12-1", "12-2"};

bool reached(const LifeResult& life, int stage) {
  return std::find(life.path.begin(), life.path.end(), stage) != life.path.end();
}

// The stage a life went to straight after `from`; 0 when it never left it.
int after(const LifeResult& life, int from) {
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty path.
  // With the path 1, 2, 4, the stage after 2 is 4, and after 4 it is 0, as the last stage has no
  // follower.
  for (std::size_t i = 0; i + 1 < life.path.size(); ++i) {
    if (life.path[i] == from) return life.path[i + 1];
  }
  return 0;
}

// `lives` is the number that left the stage and the base of the percentages; `of` runs parallel to
// Split::to.
struct Counts {
  int lives = 0;
  std::vector<int> of;  // per destination
};

// Does not ask whether a life ended: one given up later still shows which way it went here. A life
// that went on to a stage not listed in `to` raises `lives` but no destination.
Counts countSplit(const ModelRun& run, const Split& split) {
  Counts c;
  c.of.assign(split.to.size(), 0);
  for (const LifeResult& life : run.lives) {
    const int next = after(life, split.from);
    if (next == 0) continue;
    ++c.lives;
    for (std::size_t k = 0; k < split.to.size(); ++k) c.of[k] += next == split.to[k] ? 1 : 0;
  }
  return c;
}

// Both conditions are needed, so a life that was given up counts for no ending. The comparison is
// of text, since `ending` is a std::string.
int countEnding(const ModelRun& run, const char* key) {
  int n = 0;
  for (const LifeResult& life : run.lives) n += life.ended && life.ending == key ? 1 : 0;
  return n;
}

// True when the highest count is shared: 4, 4, 1 is a tie, 5, 2, 2 is not. Three zeros are a tie
// as well, so callers first check that the life has left the stage.
bool tied(const std::array<int, 3>& eaten) {
  const int top = *std::max_element(eaten.begin(), eaten.end());
  return std::count(eaten.begin(), eaten.end(), top) > 1;
}

// Mean, lowest and highest, kept up to date without storing the values. With nothing added all
// stay 0, and `n` tells that apart from a real 0.
struct Range {
  double mean = 0, low = 0, high = 0;
  int n = 0;
  void add(double v) {
    low = n == 0 ? v : std::min(low, v);
    high = n == 0 ? v : std::max(high, v);
    // Running mean: after 10, adding 20 gives 10 + (20 - 10) / 2 = 15. `n` still holds the old
    // count here and in the two lines above, so it must be raised last.
    mean += (v - mean) / (n + 1);
    ++n;
  }
};

// Takes conversions for doubles only, such as %.0f; a whole number passed in becomes a double
// first. Arguments the format does not use are ignored. Text beyond 95 characters is cut off.
std::string fmt(const char* format, double a, double b = 0, double c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// A percentage from 0 to 100. An empty whole gives 0 instead of a division by zero, so a stage
// nobody left prints as 0 %.
double share(int part, int whole) {
  return whole == 0 ? 0.0 : 100.0 * part / whole;
}

// Works character by character, so the & of an inserted entity is not escaped again. The split
// labels need it for their "->". Quotes are left alone, which suits text between tags but not
// attribute values.
std::string escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '&')
      out += "&amp;";
    else
      out += ch;
  }
  return out;
}

}  // namespace

std::string tableOf(const std::vector<ModelRun>& runs) {
  std::ostringstream out;
  for (const ModelRun& run : runs) {
    const int lives = static_cast<int>(run.lives.size());
    int ended = 0;
    Range life, first, expUps, days, sessions;
    int ties2 = 0, seen2 = 0, ties6 = 0, seen6 = 0;
    for (const LifeResult& l : run.lives) {
      // Lives given up are left out of the averages, as their minutes and uses stop at an
      // arbitrary point. The heading prints both numbers, so the reader can see how many were
      // dropped.
      if (!l.ended) continue;
      ++ended;
      life.add(l.lifeMinutes);
      first.add(l.firstEvolutionMinutes);
      expUps.add(l.expUps);
      days.add(l.calendarDays);
      sessions.add(l.sessions);
      // The eaten counts start as zeros, which tied() would report as a tie. Only lives seen
      // beyond the branch stage are therefore asked, here for stage 2 and below for stage 6.
      if (reached(l, 3) || reached(l, 4) || reached(l, 5)) {
        ++seen2;
        ties2 += tied(l.stage2Eaten) ? 1 : 0;
      }
      if (after(l, 6) != 0) {
        ++seen6;
        ties6 += tied(l.stage6Eaten) ? 1 : 0;
      }
    }
    out << "== " << run.model.name << ": " << lives << " first lives, " << ended << " ended\n";
    out << "  life (play minutes)     " << fmt("%.0f  (%.0f-%.0f)", life.mean, life.low, life.high)
        << "\n";
    if (run.model.kind == PlayerModel::Kind::Sessions) {
      out << "  calendar days, sessions "
          << fmt("%.1f days, %.0f sessions", days.mean, sessions.mean) << "\n";
    }
    out << "  first evolution         "
        << fmt("%.1f min  (%.1f-%.1f)", first.mean, first.low, first.high) << "\n";
    out << "  EXP-up uses per life    "
        << fmt("%.1f  (%.0f-%.0f)", expUps.mean, expUps.low, expUps.high) << "\n";
    out << "  minutes per stage       ";
    for (int s = 1; s <= kStages; ++s) {
      // Each stage has its own base: the ended lives that passed through it. The means of a row
      // therefore need not add up to the mean life.
      Range r;
      for (const LifeResult& l : run.lives) {
        if (l.ended && reached(l, s)) r.add(l.stageMinutes[static_cast<std::size_t>(s)]);
      }
      // A dash marks a stage no ended life reached, so it is not mistaken for one that took 0.0
      // minutes.
      out << s << ":" << (r.n ? fmt("%.1f", r.mean) : std::string("-"))
          << (s < kStages ? " " : "\n");
    }
    for (const Split& split : splits()) {
      const Counts c = countSplit(run, split);
      out << "  " << split.label;
      for (std::size_t k = 0; k < split.to.size(); ++k) {
        out << "  " << split.to[k] << ": " << fmt("%3.0f%%", share(c.of[k], c.lives));
      }
      out << "   (of " << c.lives << ")";
      // Food counts are recorded for these two stages only; the other splits follow from
      // questions.
      if (split.from == 2 || split.from == 6) {
        std::array<double, 3> eaten{};
        int n = 0;
        for (const LifeResult& l : run.lives) {
          // The averages use the same lives as the shares in this row, ended or not, whereas the
          // tie figures come from ended lives only.
          if (after(l, split.from) == 0) continue;
          ++n;
          for (std::size_t k = 0; k < 3; ++k) {
            eaten[k] += split.from == 2 ? l.stage2Eaten[k] : l.stage6Eaten[k];
          }
        }
        out << fmt("  ties %.0f%%",
                   share(split.from == 2 ? ties2 : ties6, split.from == 2 ? seen2 : seen6));
        if (n > 0)
          out << fmt("  eaten %.1f/%.1f", eaten[0] / n, eaten[1] / n) << fmt("/%.1f", eaten[2] / n);
      }
      out << "\n";
    }
    out << "  endings      ";
    for (const char* key : kEndings) {
      // Taken over all lives, not just the ended ones: if 45 of 50 ended, the four shares add up
      // to about 90 %.
      out << "  " << key << ": " << fmt("%3.0f%%", share(countEnding(run, key), lives));
    }
    out << "\n";
  }
  return out.str();
}

std::string bandTableOf(const std::vector<ModelRun>& runs, const std::vector<int>& branchStages,
                        const Band& band, bool& inside) {
  // Starts true and can only be cleared below, so one failing row decides the result. With no
  // stages or no runs it stays true, and the caller has to deal with that case.
  inside = true;
  std::ostringstream out;
  // Put together from two fmt calls because the whole sentence would not fit in the buffer of one.
  out << fmt("branch shares (%% of the lives that left the stage) against the band %.0f +- %.0f %%",
             band.centre, band.half)
      << fmt("; a favouring player at least %.0f %% to its branch", band.favoured) << "\n";
  for (int stage : branchStages) {
    const auto split = std::find_if(splits().begin(), splits().end(),
                                    [&](const Split& sp) { return sp.from == stage; });
    // A split with two destinations, such as the one after stage 3, is refused too, since the band
    // and the favoured branch assume three.
    if (split == splits().end() || split->to.size() != 3) {
      out << "  stage " << stage << " branches by food, but no split of the report follows it: "
          << "OUTSIDE\n";
      inside = false;
      continue;
    }
    out << "  stage " << stage << " ->";
    for (int to : split->to) out << "   " << to;
    out << "\n";
    for (const ModelRun& run : runs) {
      const Counts c = countSplit(run, *split);
      char name[32];
      std::snprintf(name, sizeof name, "    %-10s", run.model.name.c_str());
      out << name;
      for (int k : c.of) out << fmt(" %3.0f%%", share(k, c.lives));
      out << "   (of " << c.lives << " lives)";
      const bool favour = run.model.kind == PlayerModel::Kind::Favour;
      // Not a failure: a player who favours branch 2 goes from stage 2 to 4, and from there to 7
      // or 8, so stage 6 never comes up.
      if (favour && c.lives == 0) {
        out << "  not reached (the branch taken earlier leads elsewhere)\n";
        continue;
      }
      // Tested before any share is judged. With the default of 50 it also keeps the division by
      // c.lives further down away from zero.
      bool ok = c.lives >= band.fewest;
      if (!ok) {
        out << "  too few lives to judge: OUTSIDE\n";
        inside = false;
        continue;
      }
      if (favour) {
        // Branches count from 1 and positions from 0, so branch 2 reads the middle share. Only
        // that share is judged: 58 of 60 lives is 96.7 %, which passes a limit of 95.
        ok = share(c.of[static_cast<std::size_t>(run.model.branch - 1)], c.lives) >= band.favoured;
      } else {
        for (int k : c.of) {
          const double v = share(k, c.lives);
          // Both edges belong to the band. The defaults allow 26.3 to 40.3 %, so 70 of 200 lives
          // (35 %) passes and 82 of 200 (41 %) does not.
          ok = ok && v >= band.centre - band.half && v <= band.centre + band.half;
        }
      }
      // The spread a share of this many lives has by chance alone (one standard error).
      if (!favour) {
        const double p = band.centre / 100.0;
        // For the default centre and 200 lives this is 100 * sqrt(0.222 / 200), about 3.3. It is
        // printed as a guide and has no part in the judgement.
        out << fmt("  +-%.1f by chance", 100.0 * std::sqrt(p * (1 - p) / c.lives));
      }
      out << (ok ? "  inside" : "  OUTSIDE") << "\n";
      inside = inside && ok;
    }
  }
  return out.str();
}

std::string svgOf(const std::vector<ModelRun>& runs) {
  static const char* kColours[] = {"#2a9d8f", "#e9c46a", "#e76f51", "#8ab17d"};
  // The panel height is fixed. Six bars and the column chart end at y = 410 of the 470 available,
  // and each further split would move everything below it down by 26.
  const int panelWidth = 360, panelHeight = 430, top = 40;
  // At least one panel wide, so an empty list of runs still gives a picture with a visible width.
  const int width = panelWidth * static_cast<int>(std::max<std::size_t>(runs.size(), 1));
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << panelHeight + top << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fdfaf3\"/>\n"
      << "<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">Lumetide balance: "
         "first lives per player model</text>\n";
  for (std::size_t m = 0; m < runs.size(); ++m) {
    const ModelRun& run = runs[m];
    const int x0 = static_cast<int>(m) * panelWidth + 10;
    int y = top + 16;
    svg << "<text x=\"" << x0 << "\" y=\"" << y << "\" font-weight=\"bold\">"
        << escape(run.model.name) << " (" << run.lives.size() << " lives)</text>\n";
    y += 14;
    const int barX = x0 + 90, barWidth = panelWidth - 110;
    // Draws one stacked bar at the current `y` and then moves `y` down. It holds `y` by reference,
    // so the order of the calls is the order on the page.
    auto bar = [&](const std::string& label, const std::vector<std::string>& names,
                   const std::vector<int>& counts, int whole) {
      svg << "<text x=\"" << x0 << "\" y=\"" << y + 14 << "\">" << escape(label) << "</text>\n";
      double at = barX;
      for (std::size_t k = 0; k < counts.size(); ++k) {
        const double w = whole ? barWidth * static_cast<double>(counts[k]) / whole : 0.0;
        svg << "<rect x=\"" << at << "\" y=\"" << y << "\" width=\"" << w
            << "\" height=\"20\" fill=\"" << kColours[k % 4] << "\"/>\n";
        // A narrow segment gets no text, as it would run into the next one. The bar is 250 wide,
        // so shares up to about 10 % stay unlabelled.
        if (w > 26) {
          svg << "<text x=\"" << at + 3 << "\" y=\"" << y + 14 << "\" font-size=\"11\">"
              << escape(names[k]) << " " << fmt("%.0f%%", share(counts[k], whole)) << "</text>\n";
        }
        at += w;
      }
      if (whole == 0) {
        svg << "<text x=\"" << barX << "\" y=\"" << y + 14
            << "\" fill=\"#888\">not reached</text>\n";
      }
      y += 26;
    };
    for (const Split& split : splits()) {
      const Counts c = countSplit(run, split);
      std::vector<std::string> names;
      for (int to : split.to) names.push_back(std::to_string(to));
      bar(split.label, names, c.of, c.lives);
    }
    std::vector<std::string> endNames;
    std::vector<int> endCounts;
    for (const char* key : kEndings) {
      // The E keeps endings 9 and 10 apart from the stages with the same numbers in the bars
      // above.
      endNames.push_back(std::string("E") + key);
      endCounts.push_back(countEnding(run, key));
    }
    // Measured against all lives, so those without an ending show as a gap at the right end of the
    // bar.
    bar("endings", endNames, endCounts, static_cast<int>(run.lives.size()));

    // Minutes per stage, mean over the lives that reached it.
    y += 12;
    svg << "<text x=\"" << x0 << "\" y=\"" << y << "\">play minutes per stage</text>\n";
    const int chartTop = y + 8, chartHeight = 150;
    std::array<double, kStages + 1> mean{};
    // Starting at 1 avoids a division by zero when no stage has any minutes. Otherwise the longest
    // stage fills the full chart height.
    double highest = 1;
    for (int s = 1; s <= kStages; ++s) {
      Range r;
      for (const LifeResult& l : run.lives) {
        if (l.ended && reached(l, s)) r.add(l.stageMinutes[static_cast<std::size_t>(s)]);
      }
      mean[static_cast<std::size_t>(s)] = r.mean;
      highest = std::max(highest, r.mean);
    }
    const double column = (panelWidth - 30) / static_cast<double>(kStages);
    for (int s = 1; s <= kStages; ++s) {
      const double v = mean[static_cast<std::size_t>(s)];
      const double h = chartHeight * v / highest;
      const double cx = x0 + column * (s - 1);
      // SVG counts y downwards, so a column starts at the base line minus its height. With a
      // highest mean of 60, a stage of 30 minutes is 75 high.
      svg << "<rect x=\"" << cx + 2 << "\" y=\"" << chartTop + chartHeight - h << "\" width=\""
          << column - 4 << "\" height=\"" << h << "\" fill=\"#264653\"/>\n";
      svg << "<text x=\"" << cx + column / 2 << "\" y=\"" << chartTop + chartHeight + 14
          << "\" text-anchor=\"middle\" font-size=\"10\">" << s << "</text>\n";
      if (v > 0) {
        svg << "<text x=\"" << cx + column / 2 << "\" y=\"" << chartTop + chartHeight - h - 3
            << "\" text-anchor=\"middle\" font-size=\"9\">" << fmt("%.0f", v) << "</text>\n";
      }
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace balance
