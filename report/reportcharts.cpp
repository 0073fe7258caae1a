#include "report/reportcharts.h"

#include <algorithm>

#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

ReportChart powerChart(const DynoResult& dyno)
{
    Chart chart;
    chart.title = "Power and torque (corrected to standard air)";
    chart.x = {"Engine speed", "rpm", false, true};
    chart.left = {"Power", "kW", true, false};
    chart.right = ChartAxis{"Torque", "N\u00B7m", true, false};
    ChartSeries raw{"Engine power, raw points", {}, SeriesStyle::Points, YAxisSide::Left, ChartColour::Grey};
    ChartSeries enginePower{"Engine power", {}, SeriesStyle::Line, YAxisSide::Left, ChartColour::Red};
    ChartSeries wheelPower{"Wheel power", {}, SeriesStyle::Line, YAxisSide::Left, ChartColour::Orange};
    ChartSeries engineTorque{"Engine torque", {}, SeriesStyle::Line, YAxisSide::Right, ChartColour::Blue};
    ChartSeries wheelTorque{"Wheel torque", {}, SeriesStyle::Line, YAxisSide::Right, ChartColour::Teal};
    // The uncertainty about the engine's curves as shaded bands: the upper edge up the curve, the
    // lower edge back down it.
    ChartSeries powerBand{"", {}, SeriesStyle::Band, YAxisSide::Left, ChartColour::Red};
    ChartSeries torqueBand{"", {}, SeriesStyle::Band, YAxisSide::Right, ChartColour::Blue};
    for (const DynoPoint& point : dyno.curve) {
        powerBand.points.push_back({point.rpm, point.engineKw + point.engineKwBand});
        torqueBand.points.push_back({point.rpm, point.engineNm + point.engineNmBand});
    }
    for (auto point = dyno.curve.rbegin(); point != dyno.curve.rend(); ++point) {
        powerBand.points.push_back({point->rpm, point->engineKw - point->engineKwBand});
        torqueBand.points.push_back({point->rpm, point->engineNm - point->engineNmBand});
    }
    for (const DynoPoint& point : dyno.curve) {
        raw.points.push_back({point.rawRpm, point.rawEngineKw});
        enginePower.points.push_back({point.rpm, point.engineKw});
        wheelPower.points.push_back({point.rpm, point.wheelKw});
        engineTorque.points.push_back({point.rpm, point.engineNm});
        wheelTorque.points.push_back({point.rpm, point.wheelNm});
    }
    // The raw points and the bands first, so that the curves are drawn over them.
    chart.series = {raw, powerBand, torqueBand, wheelPower, enginePower, wheelTorque, engineTorque};
    if (dyno.peakPower)
        chart.marks.push_back(
            {dyno.peakPower->rpm, dyno.peakPower->engineKw, YAxisSide::Left, ChartColour::Red,
             fixed(dyno.peakPower->engineKw, 1) + " kW @ " + fixed(dyno.peakPower->rpm, 0) + " rpm"});
    if (dyno.peakTorque)
        chart.marks.push_back(
            {dyno.peakTorque->rpm, dyno.peakTorque->engineNm, YAxisSide::Right, ChartColour::Blue,
             fixed(dyno.peakTorque->engineNm, 1) + " N\u00B7m @ " + fixed(dyno.peakTorque->rpm, 0) + " rpm"});
    return {
        "Engine and wheel power (left axis) and torque (right axis) over engine speed; shaded: the "
        "uncertainty of the engine's curves (about 95 %); grey points: engine power from the recorded engine "
        "speed before smoothing.",
        chart};
}

ReportChart rpmChart(const Report& report)
{
    Chart chart;
    chart.title = "Engine speed";
    // Times count from the start of the pull (the idle before it is below zero); without a pull
    // they count from the first sample.
    const bool pull = report.dyno && report.dyno->pullFound;
    double start = pull ? report.dyno->pullStartSeconds : 0;
    if (!pull)
        for (std::size_t i = 0; i < report.samples.size(); ++i)
            start = i == 0 ? report.samples[i].seconds : std::min(start, report.samples[i].seconds);
    chart.x = {pull ? "Time from the start of the pull" : "Time from the first sample", "s", false, false};
    chart.left = {"Engine speed", "rpm", false, true};
    ChartSeries raw{"Recorded", {}, SeriesStyle::Points, YAxisSide::Left, ChartColour::Grey};
    for (const Sample& sample : report.samples)
        raw.points.push_back({sample.seconds - start, sample.value});
    chart.series.push_back(raw);
    if (pull) {
        ChartSeries smooth{"Smoothed pull", {}, SeriesStyle::Line, YAxisSide::Left, ChartColour::Red};
        std::vector<DynoPoint> byTime = report.dyno->curve;
        std::sort(byTime.begin(), byTime.end(),
                  [](const DynoPoint& a, const DynoPoint& b) { return a.seconds < b.seconds; });
        for (const DynoPoint& point : byTime)
            smooth.points.push_back({point.seconds - start, point.rpm});
        chart.series.push_back(smooth);
    }
    return {
        pull
            ? "Recorded engine speed over the time from the start of the pull; the red line is the pull that "
              "the power curve is computed from."
            : "Recorded engine speed over the time from the first sample.",
        chart};
}

ReportChart speedChart(const Report& report)
{
    Chart chart;
    chart.title = "Speed";
    chart.x = {"Time from the start", "s", false, false};
    chart.left = {"Speed", "km/h", true, false};
    const AccelerationResult& run = *report.acceleration;
    const double start = run.startSeconds;
    ChartSeries points{"Recorded (whole km/h)", {}, SeriesStyle::Points, YAxisSide::Left, ChartColour::Grey};
    ChartSeries line{"", {}, SeriesStyle::Line, YAxisSide::Left, ChartColour::Blue};
    std::vector<Sample> byTime = report.samples;
    std::sort(byTime.begin(), byTime.end(),
              [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    for (const Sample& sample : byTime) {
        points.points.push_back({sample.seconds - start, sample.value});
        line.points.push_back({sample.seconds - start, sample.value});
    }
    chart.series = {line, points};
    for (const IntervalFigure& figure : run.intervals)
        if (figure.seconds && figure.fromKmh == 0)
            chart.marks.push_back({*figure.seconds + (run.rolloutApplied ? run.rolloutSeconds : 0),
                                   figure.toKmh, YAxisSide::Left, ChartColour::Red,
                                   std::string(figure.name) + " " + fixed(*figure.seconds, 2) + " s"});
    for (const DistanceFigure& figure : run.distances)
        if (figure.seconds && figure.kmhAtMark && std::string_view(figure.name) == "1/4 mile")
            chart.marks.push_back({*figure.seconds + (run.rolloutApplied ? run.rolloutSeconds : 0),
                                   *figure.kmhAtMark, YAxisSide::Left, ChartColour::Green,
                                   std::string(figure.name) + " " + fixed(*figure.seconds, 2) + " s"});
    return {
        "Recorded speed over the time from the start; marks at the intervals from a standstill and at the "
        "quarter mile.",
        chart};
}

void pidCharts(const ScanReport& scan, bool hasTimes, std::vector<ReportChart>& charts)
{
    for (const PidStats& pid : scan.pids) {
        if (pid.series.empty())
            continue;
        Chart chart;
        chart.width = 420;
        chart.height = 220;
        chart.title = pid.name + (pid.ecu.empty() ? std::string() : " (" + pid.ecu + ")");
        chart.x = {hasTimes ? "Sample number" : "Sample number (the log holds no times)", "", false, true};
        chart.left = {"", pid.metricUnit, false, false};
        ChartSeries series{"", {}, SeriesStyle::Line, YAxisSide::Left, ChartColour::Blue};
        for (const PidPoint& point : pid.series)
            series.points.push_back({static_cast<double>(point.sample), point.value});
        chart.series.push_back(series);
        charts.push_back({chart.title, chart});
    }
}

} // namespace

std::vector<ReportChart> reportCharts(const Report& report)
{
    std::vector<ReportChart> charts;
    switch (report.kind) {
    case ReportKind::dyno:
        if (report.dyno && report.dyno->hasPower())
            charts.push_back(powerChart(*report.dyno));
        if (!report.samples.empty() && report.timesKnown)
            charts.push_back(rpmChart(report));
        break;
    case ReportKind::acceleration:
        if (report.acceleration && report.acceleration->timed())
            charts.push_back(speedChart(report));
        break;
    case ReportKind::liveData:
    case ReportKind::communicationLog:
        if (report.scan)
            pidCharts(*report.scan, report.kind == ReportKind::communicationLog, charts);
        break;
    }
    return charts;
}

} // namespace quillon::analysis
