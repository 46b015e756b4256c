// The FFmpeg libraries, loaded when the converter or the media reader first calls into them
// rather than when the program starts. With their own dependencies (encoders, filters, speech
// voices, SVG and GPU libraries: well over a hundred shared libraries) they make up about 30 MiB
// of resident memory once loaded, which a download, the task list or the windows never need.
//
// Include this after the FFmpeg headers a file uses, and only in the files that call FFmpeg:
// every FFmpeg function the program calls is listed below, so that a call `av_read_frame(...)`
// goes through a pointer resolved once from the loaded library. The linker reports a function
// missing from the list, as the program does not link the FFmpeg libraries itself.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

// The address of an FFmpeg function by name, the libraries loaded on the first call (once, from
// any thread). A library or function that cannot be found ends the program with a message, as a
// missing FFmpeg library did at start-up when the program linked them.
void* FfmpegFunction(const char* name);

// One pointer per function, resolved on its first call.
#define STREVANT_FFMPEG_LAZY(name)                                                         \
  ([]() noexcept {                                                                        \
    static const auto f = reinterpret_cast<decltype(&name)>(FfmpegFunction(#name));       \
    return f;                                                                             \
  }())

#define av_buffersink_get_format STREVANT_FFMPEG_LAZY(av_buffersink_get_format)
#define av_buffersink_get_frame STREVANT_FFMPEG_LAZY(av_buffersink_get_frame)
#define av_buffersink_get_h STREVANT_FFMPEG_LAZY(av_buffersink_get_h)
#define av_buffersink_get_sample_aspect_ratio STREVANT_FFMPEG_LAZY(av_buffersink_get_sample_aspect_ratio)
#define av_buffersink_get_time_base STREVANT_FFMPEG_LAZY(av_buffersink_get_time_base)
#define av_buffersink_get_w STREVANT_FFMPEG_LAZY(av_buffersink_get_w)
#define av_buffersink_set_frame_size STREVANT_FFMPEG_LAZY(av_buffersink_set_frame_size)
#define av_buffersrc_add_frame_flags STREVANT_FFMPEG_LAZY(av_buffersrc_add_frame_flags)
#define av_channel_layout_compare STREVANT_FFMPEG_LAZY(av_channel_layout_compare)
#define av_channel_layout_copy STREVANT_FFMPEG_LAZY(av_channel_layout_copy)
#define av_channel_layout_default STREVANT_FFMPEG_LAZY(av_channel_layout_default)
#define av_channel_layout_describe STREVANT_FFMPEG_LAZY(av_channel_layout_describe)
#define av_channel_layout_uninit STREVANT_FFMPEG_LAZY(av_channel_layout_uninit)
#define av_d2q STREVANT_FFMPEG_LAZY(av_d2q)
#define av_dict_copy STREVANT_FFMPEG_LAZY(av_dict_copy)
#define av_dict_free STREVANT_FFMPEG_LAZY(av_dict_free)
#define av_dict_get STREVANT_FFMPEG_LAZY(av_dict_get)
#define av_dict_set STREVANT_FFMPEG_LAZY(av_dict_set)
#define av_find_best_stream STREVANT_FFMPEG_LAZY(av_find_best_stream)
#define av_find_input_format STREVANT_FFMPEG_LAZY(av_find_input_format)
#define av_frame_alloc STREVANT_FFMPEG_LAZY(av_frame_alloc)
#define av_frame_free STREVANT_FFMPEG_LAZY(av_frame_free)
#define av_frame_move_ref STREVANT_FFMPEG_LAZY(av_frame_move_ref)
#define av_frame_unref STREVANT_FFMPEG_LAZY(av_frame_unref)
#define av_get_pix_fmt_name STREVANT_FFMPEG_LAZY(av_get_pix_fmt_name)
#define av_get_sample_fmt_name STREVANT_FFMPEG_LAZY(av_get_sample_fmt_name)
#define av_guess_codec STREVANT_FFMPEG_LAZY(av_guess_codec)
#define av_guess_format STREVANT_FFMPEG_LAZY(av_guess_format)
#define av_guess_frame_rate STREVANT_FFMPEG_LAZY(av_guess_frame_rate)
#define av_interleaved_write_frame STREVANT_FFMPEG_LAZY(av_interleaved_write_frame)
#define av_opt_set_int STREVANT_FFMPEG_LAZY(av_opt_set_int)
#define av_packet_alloc STREVANT_FFMPEG_LAZY(av_packet_alloc)
#define av_packet_free STREVANT_FFMPEG_LAZY(av_packet_free)
#define av_packet_rescale_ts STREVANT_FFMPEG_LAZY(av_packet_rescale_ts)
#define av_packet_unref STREVANT_FFMPEG_LAZY(av_packet_unref)
#define av_parse_ratio STREVANT_FFMPEG_LAZY(av_parse_ratio)
#define av_parse_time STREVANT_FFMPEG_LAZY(av_parse_time)
#define av_parse_video_rate STREVANT_FFMPEG_LAZY(av_parse_video_rate)
#define av_parse_video_size STREVANT_FFMPEG_LAZY(av_parse_video_size)
#define av_read_frame STREVANT_FFMPEG_LAZY(av_read_frame)
#define av_rescale_q STREVANT_FFMPEG_LAZY(av_rescale_q)
#define av_strdup STREVANT_FFMPEG_LAZY(av_strdup)
#define av_strerror STREVANT_FFMPEG_LAZY(av_strerror)
#define av_write_trailer STREVANT_FFMPEG_LAZY(av_write_trailer)
#define avcodec_alloc_context3 STREVANT_FFMPEG_LAZY(avcodec_alloc_context3)
#define avcodec_find_best_pix_fmt_of_list STREVANT_FFMPEG_LAZY(avcodec_find_best_pix_fmt_of_list)
#define avcodec_find_decoder STREVANT_FFMPEG_LAZY(avcodec_find_decoder)
#define avcodec_find_encoder STREVANT_FFMPEG_LAZY(avcodec_find_encoder)
#define avcodec_find_encoder_by_name STREVANT_FFMPEG_LAZY(avcodec_find_encoder_by_name)
#define avcodec_free_context STREVANT_FFMPEG_LAZY(avcodec_free_context)
#define avcodec_get_name STREVANT_FFMPEG_LAZY(avcodec_get_name)
#define avcodec_open2 STREVANT_FFMPEG_LAZY(avcodec_open2)
#define avcodec_parameters_from_context STREVANT_FFMPEG_LAZY(avcodec_parameters_from_context)
#define avcodec_parameters_to_context STREVANT_FFMPEG_LAZY(avcodec_parameters_to_context)
#define avcodec_receive_frame STREVANT_FFMPEG_LAZY(avcodec_receive_frame)
#define avcodec_receive_packet STREVANT_FFMPEG_LAZY(avcodec_receive_packet)
#define avcodec_send_frame STREVANT_FFMPEG_LAZY(avcodec_send_frame)
#define avcodec_send_packet STREVANT_FFMPEG_LAZY(avcodec_send_packet)
#define avfilter_get_by_name STREVANT_FFMPEG_LAZY(avfilter_get_by_name)
#define avfilter_graph_alloc STREVANT_FFMPEG_LAZY(avfilter_graph_alloc)
#define avfilter_graph_config STREVANT_FFMPEG_LAZY(avfilter_graph_config)
#define avfilter_graph_create_filter STREVANT_FFMPEG_LAZY(avfilter_graph_create_filter)
#define avfilter_graph_free STREVANT_FFMPEG_LAZY(avfilter_graph_free)
#define avfilter_graph_parse_ptr STREVANT_FFMPEG_LAZY(avfilter_graph_parse_ptr)
#define avfilter_inout_alloc STREVANT_FFMPEG_LAZY(avfilter_inout_alloc)
#define avfilter_inout_free STREVANT_FFMPEG_LAZY(avfilter_inout_free)
#define avformat_alloc_context STREVANT_FFMPEG_LAZY(avformat_alloc_context)
#define avformat_alloc_output_context2 STREVANT_FFMPEG_LAZY(avformat_alloc_output_context2)
#define avformat_close_input STREVANT_FFMPEG_LAZY(avformat_close_input)
#define avformat_find_stream_info STREVANT_FFMPEG_LAZY(avformat_find_stream_info)
#define avformat_free_context STREVANT_FFMPEG_LAZY(avformat_free_context)
#define avformat_new_stream STREVANT_FFMPEG_LAZY(avformat_new_stream)
#define avformat_open_input STREVANT_FFMPEG_LAZY(avformat_open_input)
#define avformat_query_codec STREVANT_FFMPEG_LAZY(avformat_query_codec)
#define avformat_seek_file STREVANT_FFMPEG_LAZY(avformat_seek_file)
#define avformat_write_header STREVANT_FFMPEG_LAZY(avformat_write_header)
#define avio_closep STREVANT_FFMPEG_LAZY(avio_closep)
#define avio_open2 STREVANT_FFMPEG_LAZY(avio_open2)
#define avio_size STREVANT_FFMPEG_LAZY(avio_size)
