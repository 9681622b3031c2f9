// The style sheet of report.html.
#include "summary/html_parts.h"

namespace velmaro {

namespace {

// 1. The style sheet. The charts' rules name a class or an element alone:
//    the parts every chart shares are drawn once and <use>d, and a rule with
//    an ancestor in it would not reach their copies. Okabe-Ito colours (told apart with every common
//    colour-vision deficiency): geochemical blue, sampling orange,
//    analytical bluish green; robust vermillion, classical sky blue.
constexpr std::string_view style = R"(
:root{--geo:#0072B2;--smp:#E69F00;--ana:#009E73;--rob:#D55E00;--cla:#56B4E9;--ink:#1d232b;--mut:#5c6672;--line:#dde1e6;--soft:#f4f6f8;--tint:#fdf1e8}
*{box-sizing:border-box}
body{margin:0;color:var(--ink);background:#fff;font:14px/1.5 system-ui,"Segoe UI",Roboto,"Helvetica Neue",Arial,"DejaVu Sans",sans-serif}
.wrap{max-width:1160px;margin:0 auto;padding:28px 36px 40px}
a{color:#005a8c}
h1{font-size:25px;line-height:1.25;margin:2px 0 18px}
h2{font-size:19px;margin:0 0 2px;overflow-wrap:anywhere}
.design{font-size:13px;font-weight:400;color:var(--mut,#555);margin-left:8px}
.kicker{margin:0;font-size:12px;font-weight:600;letter-spacing:.08em;text-transform:uppercase;color:var(--rob)}
header{border-bottom:2px solid var(--ink);padding-bottom:20px}
dl.run{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:10px 28px;margin:0 0 18px}
dl.run dt{font-size:11px;letter-spacing:.06em;text-transform:uppercase;color:var(--mut)}
dl.run dd{margin:0;font-weight:600;overflow-wrap:anywhere}
dl.run dd small{font-weight:400;color:var(--mut)}
.guide{margin:0;padding:12px 16px;background:var(--soft);border-left:4px solid var(--rob)}
.guide b{font-weight:600}
section{margin-top:32px}
table{border-collapse:collapse;width:100%}
th,td{padding:4px 10px;text-align:left;vertical-align:middle;border-bottom:1px solid var(--line)}
thead th{font-size:12px;font-weight:600;color:var(--mut);border-bottom:2px solid var(--ink);vertical-align:bottom}
td:empty::after{content:"\2013";color:#b0b6bd}
.nm{white-space:pre-wrap;overflow-wrap:anywhere}
.ov td:nth-child(n+2):nth-child(-n+5),.ov th:nth-child(n+2):nth-child(-n+5){text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.ov td:first-child{min-width:150px;max-width:340px}
.ov td:nth-child(4){font-weight:700}
.ov tbody tr:nth-child(even){background:#fafbfc}
.ov svg{display:block;width:140px;height:12px}
.key{display:inline-flex;gap:10px;font-weight:400;white-space:nowrap}
.key i{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.g{fill:var(--geo);background:var(--geo)}.s{fill:var(--smp);background:var(--smp)}.a{fill:var(--ana);background:var(--ana)}
.flag{display:inline-block;min-width:20px;height:20px;padding:0 6px;border-radius:10px;background:var(--rob);color:#fff;font-size:12px;font-weight:700;line-height:20px;text-align:center}
.var{border-top:1px solid var(--line);padding-top:20px}
.no{display:inline-block;min-width:34px;color:var(--mut);font-weight:400}
.sub{margin:0 0 14px;color:var(--mut)}
.sub b{color:var(--ink)}
.body{display:grid;grid-template-columns:minmax(0,1fr) 360px;gap:16px 40px;align-items:start}
.side{display:flex;flex-direction:column;gap:18px}
.wide{grid-template-columns:1fr}
.wide .side{order:-1;flex-direction:row;flex-wrap:wrap;gap:18px 48px}
.wide figure{flex:0 1 360px}
.wide .fig{max-width:940px}
figure{margin:0}
figure svg{display:block;width:100%;max-width:360px;height:auto}
figcaption{font-size:12px;color:var(--mut)}
text{font-size:11px;fill:var(--ink)}
.t{font-size:12px;font-weight:600}
.gr{stroke:var(--line)}
.ax{stroke:var(--ink)}
.eb{stroke:var(--ink);stroke-width:1.5;fill:none}
.rb{fill:var(--rob)}.cb{fill:var(--cla)}
.fig td,.fig thead th+th{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.fig tbody th{font-weight:400;padding-left:20px}
.fig tr.h th{padding:12px 10px 3px;font-size:11.5px;font-weight:600;letter-spacing:.05em;text-transform:uppercase;color:var(--mut);border-bottom:1px solid #9aa3ad}
.fig col.r{background:var(--tint)}
.fig thead .r{color:var(--rob)}
.fig .ci{color:var(--mut)}
.fig i{font-style:normal}
.fig small{font-weight:400}
.why{margin:0 0 14px;padding:6px 14px;border-left:4px solid var(--ink);background:var(--soft)}
.fit{display:inline-block;padding:0 8px;border-radius:10px;font-size:12px;font-weight:700;line-height:20px;border:1.5px solid var(--ink);white-space:nowrap}
.fit.nf{background:var(--ink);color:#fff}
.oc{margin:12px 0 4px}.ol{margin-top:4px}
.ol td{font-variant-numeric:tabular-nums}
.ol td:last-child{font-weight:700}
.sites{margin:14px 0 0}
.sites svg{display:block;width:100%;max-width:940px;height:auto}
.p1{stroke:var(--geo)}.p2{stroke:var(--smp)}
.dk{stroke:var(--ink)}.wh{stroke:#fff}.ov2{stroke:var(--rob)}.ce{stroke:var(--ink);stroke-width:1.5;fill:none}.cq{stroke:var(--rob);stroke-width:3}
.dot{fill:none;stroke-linecap:round}.sq{fill:none;stroke:var(--rob);stroke-width:7;stroke-linecap:square}
.notes{margin:0 0 16px;padding:8px 14px 8px 32px;background:var(--tint);border-left:4px solid var(--rob)}
.back{margin:12px 0 0;font-size:12px}
footer{margin-top:36px;padding-top:12px;border-top:1px solid var(--line);font-size:12px;color:var(--mut)}
@media (max-width:900px){.body{grid-template-columns:1fr}.side{flex-direction:row;flex-wrap:wrap}dl.run{grid-template-columns:1fr 1fr}.wrap{padding:18px}}
@media print{
@page{size:A4;margin:12mm 12mm}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font-size:8.5pt}
.wrap{max-width:none;padding:0}
a{color:inherit;text-decoration:none}
.back{display:none}
th,td{padding:2px 8px}
.fig tr.h th{padding:7px 8px 2px}
.ov svg{width:110px}
.var{break-before:page;border-top:0;padding-top:0}
.body{display:flex;flex-direction:column;gap:10px}
.side{order:-1;flex-direction:row;gap:24px}
.side figure{flex:0 1 300px}
.wide .fig{max-width:none}
thead{display:table-header-group}
tr,figure,.notes{break-inside:avoid}
})";

}  // namespace

// Returns a view of the literal above, which has static storage, so it stays valid for the whole
// run and nothing is copied or freed. The literal is raw: the CSS escape \2013, the dash drawn in
// empty cells, reaches the browser with its backslash, and a bracket followed by a double quote
// inside the text would end it early. The order of rules counts: at equal weight the later one
// wins, so .wide must follow .body to get its single column, and the print block must stay last,
// as where .ov svg goes from 140px to 110px.
std::string_view page_style() { return style; }

}  // namespace velmaro
