// The wells and observation points on the plot, with their labels.
#include <algorithm>
#include <cmath>
#include <string>

#include "report/svg_pieces.h"

namespace report::svg {
namespace {

void put_leader(Doc& doc, const Label& l) {
  doc.put("<path class=\"leader\" stroke=\"#222\" stroke-width=\"0.8\" d=\"M" + px(l.from.x) + " " +
          px(l.from.y) + "L" + px(l.to.x) + " " + px(l.to.y) + "\"/>\n");
}

void put_label(Doc& doc, const Label& l, double baseline, const std::string& s,
               const std::string& style, const char* cls) {
  const double x = (l.box.x0 + l.box.x1) / 2, y = (l.box.y0 + l.box.y1) / 2 + baseline;
  const std::string attrs = "text-anchor=\"middle\"" + (style.empty() ? "" : " " + style);
  doc.text(x, y, s,
           attrs + " fill=\"#fff\" stroke=\"#fff\" stroke-width=\"3\" stroke-linejoin=\"round\"");
  doc.text(x, y, s, attrs + " fill=\"#000\" class=\"" + cls + "\"");
}

}  // namespace

// The wells in their nodes' colours, then their numbers and names. A
// scheduled well that is idle at TDAYS is a hollow grey ring, whose symbol is
// defined with the first one, so that a map without one keeps its bytes.
void put_wells(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale,
               const std::vector<WellMark>& wells, const Labels& labels, Kinds& kinds) {
  for (const WellMark& m : wells) {
    const float q = m.well->q;
    // Only a scheduled well is idle: an input well pumps whatever its rate.
    const bool idle = m.number == 0 && !(q > 0 || q < 0);
    if (idle) {
      if (!kinds.idle) {
        doc.put("<defs><g id=\"idle\"><circle r=\"" + px(f.r) +
                "\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3.5\"/><circle r=\"" + px(f.r) +
                "\" fill=\"none\" stroke=\"#777\" stroke-width=\"1.6\"/></g></defs>\n");
      }
      kinds.idle = true;
      doc.put("<use xlink:href=\"#idle\" x=\"" + px(m.x) + "\" y=\"" + px(m.y) + "\"/>\n");
      continue;
    }
    const bool recharge = q < 0;
    (recharge ? kinds.recharge : kinds.pumping) = true;
    const long I = std::lround(m.well->x), J = std::lround(m.well->y);
    const bool on_grid = I >= 1 && I <= field.nx && J >= 1 && J <= field.ny;
    const std::string fill =
        on_grid ? svg_hex(scale.colour(field.at(static_cast<int>(I), static_cast<int>(J))))
                : "none";
    doc.put(std::string("<use xlink:href=\"#") + (recharge ? "recharge" : "pumping") + "\" x=\"" +
            px(m.x) + "\" y=\"" + px(m.y) + "\" fill=\"" + fill + "\"/>\n");
  }
  for (std::size_t n = 0; n < wells.size(); ++n) {
    if (labels.wells[n] && labels.wells[n]->leader) put_leader(doc, *labels.wells[n]);
  }
  for (std::size_t n = 0; n < wells.size(); ++n) {
    if (!labels.wells[n]) continue;
    if (wells[n].number == 0) {
      put_label(doc, *labels.wells[n], 3.6, wells[n].name, "", "well-name");
    } else {
      put_label(doc, *labels.wells[n], 4.7, std::to_string(wells[n].number), "font-weight=\"bold\"",
                "well-label");
    }
  }
}

// Points on the map as white diamonds; points beyond it as arrows on the edge.
void put_observations(Doc& doc, const Frame& f, const std::vector<ObservationMark>& marks,
                      const Labels& labels, Kinds& kinds) {
  for (std::size_t n = 0; n < marks.size(); ++n) {
    const ObservationMark& m = marks[n];
    if (!m.beyond) {
      kinds.observation = true;
      doc.put("<use xlink:href=\"#observation\" x=\"" + px(m.x) + "\" y=\"" + px(m.y) + "\"/>\n");
    } else {
      kinds.beyond = true;
      const double len = 2.6 * f.r, half = 1.1 * f.r;
      const double bx = m.x - m.dx * len, by = m.y - m.dy * len;
      const std::string d = "M" + px(m.x) + " " + px(m.y) + "L" + px(bx - m.dy * half) + " " +
                            px(by + m.dx * half) + "L" + px(bx + m.dy * half) + " " +
                            px(by - m.dx * half) + "z";
      doc.put(
          "<path class=\"beyond\" d=\"" + d +
          "\" fill=\"#000\" stroke=\"#fff\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>\n");
    }
    if (labels.observations[n] && labels.observations[n]->leader) {
      put_leader(doc, *labels.observations[n]);
    }
  }
  for (std::size_t n = 0; n < marks.size(); ++n) {
    if (!labels.observations[n]) continue;
    put_label(doc, *labels.observations[n], 3.6, marks[n].name, "font-style=\"italic\"",
              "observation-label");
  }
}

}  // namespace report::svg
