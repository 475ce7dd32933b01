// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// A stand-in for the ALSA sequencer, preloaded into Qtractor where the machine has none (no
// /dev/snd/seq, as in containers): Qtractor will not start its audio engine without a sequencer
// client. Opening succeeds with a handle of ours, nothing sent reaches anything, nothing ever arrives
// (the poll descriptor is a pipe no one writes), and every query finds nothing. The functions taking a
// handle are all the ones Qtractor calls; none of them reaches the real library with our handle.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

struct _snd_seq
{
    bool open;
    int pipe[2];
    int nextPort;
};

namespace
{
// Qtractor opens two clients each time it starts its engine, and starts it again with each session.
_snd_seq handles[16];
} // namespace

extern "C"
{

    int snd_seq_open(snd_seq_t** seq, const char*, int, int)
    {
        for (auto& handle : handles)
        {
            if (handle.open)
                continue;
            if (pipe(handle.pipe) != 0)
                return -errno;
            handle.open = true;
            handle.nextPort = 0;
            *seq = &handle;
            return 0;
        }
        return -ENOMEM;
    }

    int snd_seq_close(snd_seq_t* seq)
    {
        close(seq->pipe[0]);
        close(seq->pipe[1]);
        seq->open = false;
        return 0;
    }

    int snd_seq_client_id(snd_seq_t* seq)
    {
        return 128 + static_cast<int>(seq - handles);
    }
    int snd_seq_create_simple_port(snd_seq_t* seq, const char*, unsigned int, unsigned int)
    {
        return seq->nextPort++;
    }

    int snd_seq_poll_descriptors_count(snd_seq_t*, short)
    {
        return 1;
    }
    int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* descriptors, unsigned int space, short events)
    {
        if (space < 1)
            return 0;
        descriptors[0].fd = seq->pipe[0];
        descriptors[0].events = events;
        descriptors[0].revents = 0;
        return 1;
    }

    int snd_seq_event_input(snd_seq_t*, snd_seq_event_t** event)
    {
        *event = nullptr;
        return -EAGAIN;
    }
    int snd_seq_event_input_pending(snd_seq_t*, int)
    {
        return 0;
    }

    // A port's own settings are read back before being changed: an empty record, which Qtractor fills in.
    int snd_seq_get_port_info(snd_seq_t*, int, snd_seq_port_info_t* info)
    {
        std::memset(info, 0, snd_seq_port_info_sizeof());
        return 0;
    }

    // The queue's clock: unknown, which Qtractor takes as no drift to correct.
    int snd_seq_get_queue_status(snd_seq_t*, int, snd_seq_queue_status_t* status)
    {
        std::memset(status, 0, snd_seq_queue_status_sizeof());
        return -ENODEV;
    }
    int snd_seq_get_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t* tempo)
    {
        std::memset(tempo, 0, snd_seq_queue_tempo_sizeof());
        return -ENODEV;
    }

    // No other clients or ports to list or connect to.
    int snd_seq_get_any_client_info(snd_seq_t*, int, snd_seq_client_info_t* info)
    {
        std::memset(info, 0, snd_seq_client_info_sizeof());
        return -ENOENT;
    }
    int snd_seq_get_any_port_info(snd_seq_t*, int, int, snd_seq_port_info_t* info)
    {
        std::memset(info, 0, snd_seq_port_info_sizeof());
        return -ENOENT;
    }
    int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_query_port_subscribers(snd_seq_t*, snd_seq_query_subscribe_t*)
    {
        return -ENOENT;
    }

    // Everything sent or asked of the sequencer is taken and dropped.
    int snd_seq_set_client_name(snd_seq_t*, const char*)
    {
        return 0;
    }
    int snd_seq_alloc_queue(snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_free_queue(snd_seq_t*, int)
    {
        return 0;
    }
    int snd_seq_set_queue_timer(snd_seq_t*, int, snd_seq_queue_timer_t*)
    {
        return 0;
    }
    int snd_seq_set_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*)
    {
        return 0;
    }
    int snd_seq_control_queue(snd_seq_t*, int, int, int, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_delete_simple_port(snd_seq_t*, int)
    {
        return 0;
    }
    int snd_seq_set_port_info(snd_seq_t*, int, snd_seq_port_info_t*)
    {
        return 0;
    }
    int snd_seq_subscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*)
    {
        return 0;
    }
    int snd_seq_unsubscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*)
    {
        return 0;
    }
    int snd_seq_event_output(snd_seq_t*, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_drain_output(snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_drop_input(snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_drop_output(snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_remove_events(snd_seq_t*, snd_seq_remove_events_t*)
    {
        return 0;
    }
}
