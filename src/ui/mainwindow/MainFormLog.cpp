#include "ui/mainwindow/MainForm.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

MainForm* gMainForm = nullptr;

namespace
{
const size_t kMaxKeptLines = 10000;

struct KeptLog
{
    std::mutex lock;
    std::deque<std::string> lines;
    std::string status;
    double progress = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

KeptLog& Kept()
{
    static KeptLog log;
    return log;
}
} // namespace

void MainForm::LogAdd(const std::string& text, bool withTime)
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    std::string line;
    if (withTime)
    {
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - k.start).count();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f: ", s);
        line = buf;
    }
    line += text;
    k.lines.push_back(std::move(line));
    while (k.lines.size() > kMaxKeptLines)
        k.lines.pop_front();
}

void MainForm::SetStatusText(const std::string& text)
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    k.status = text;
}

void MainForm::SetProgress(double fraction)
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    k.progress = fraction;
}

double MainForm::GetProgress()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.progress;
}

void MainForm::LogClear()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    k.lines.clear();
}

std::vector<std::string> MainForm::GetLogLines()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return std::vector<std::string>(k.lines.begin(), k.lines.end());
}

std::string MainForm::GetStatusText()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.status;
}

bool MainForm::LogContains(const std::string& text)
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    for (const auto& l : k.lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}
