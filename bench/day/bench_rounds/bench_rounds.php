<?php
// The day benchmark's rounds, run by the page itself: the same script in
// every program under test, so that each does the same page work.
class bench_rounds extends rcube_plugin
{
    public function init()
    {
        $rcmail = rcmail::get_instance();
        $this->include_script('bench_rounds.js');
        $rcmail->output->set_env('bench_report', (string) $rcmail->config->get('bench_report'));
        $rcmail->output->set_env('bench_pause_ms', (int) $rcmail->config->get('bench_pause_ms'));
    }
}
