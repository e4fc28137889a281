#include "sink.h"

void Sink::put(std::string_view text)
{
    if (text.size() > sizeof buffer_ - used_) {
        flush();
        if (text.size() >= sizeof buffer_) {
            if (stream_)
                std::fwrite(text.data(), 1, text.size(), stream_);
            else
                text_->append(text);
            return;
        }
    }
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
}

void Sink::flush()
{
    if (used_ == 0)
        return;
    if (stream_)
        std::fwrite(buffer_, 1, used_, stream_);
    else
        text_->append(buffer_, used_);
    used_ = 0;
}
