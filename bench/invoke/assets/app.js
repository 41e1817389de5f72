// Times sequential round trips of a trivial command through the shell's
// bridge and reports the figures through the program's `report` command.
(async () => {
    const api = window.__SHELL__;
    const WARM_UP = 100;
    const CALLS = 1000;

    // The timer's step on this engine, so the report shows how fine the
    // per-call figures can be.
    let resolution = Infinity;
    for (let i = 0; i < 1000; i++) {
        const a = performance.now();
        let b = performance.now();
        while (b === a) b = performance.now();
        resolution = Math.min(resolution, b - a);
    }

    try {
        for (let i = 0; i < WARM_UP; i++) await api.invoke('noop', {});
        const times = new Array(CALLS);
        const start = performance.now();
        for (let i = 0; i < CALLS; i++) {
            const t0 = performance.now();
            await api.invoke('noop', {});
            times[i] = performance.now() - t0;
        }
        const total = performance.now() - start;
        const sorted = times.slice().sort((a, b) => a - b);
        // Nearest-rank percentiles; the median of an even count is the mean of the middle two.
        const rank = (p) => sorted[Math.min(CALLS - 1, Math.ceil((p / 100) * CALLS) - 1)];
        const median = (sorted[CALLS / 2 - 1] + sorted[CALLS / 2]) / 2;
        await api.invoke('report', {
            calls: CALLS,
            median_ms: median,
            p99_ms: rank(99),
            min_ms: sorted[0],
            max_ms: sorted[CALLS - 1],
            mean_ms: total / CALLS,
            timer_resolution_ms: resolution,
        });
    } catch (error) {
        await api.invoke('report', { error: String(error) });
    }
})();
