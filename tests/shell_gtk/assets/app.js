// Calls the bridge in every way the shell test checks, then reports the
// outcomes through the test program's own `report` command.
(async () => {
    const api = window.__SHELL__;
    const outcome = (promise) =>
        promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    const results = {};
    results.echo = await outcome(api.invoke('echo', { value: 42, text: 'привет "quoted"' }));
    results.reject = await outcome(api.invoke('reject', {}));
    results.no_args = await outcome(api.invoke('echo'));
    results.lone_surrogate = await outcome(api.invoke('echo', { text: '\uD800' }));
    results.title = await outcome(api.invoke('window:title'));
    results.inner_size = await outcome(api.invoke('window:inner_size'));
    results.app_name = await outcome(api.invoke('app:name'));
    results.join = await outcome(api.invoke('path:join', { paths: ['a', 'b/../c'] }));
    results.set_title = await outcome(api.invoke('window:set_title', { title: 'changed' }));
    results.close = await outcome(api.invoke('window:close'));
    results.unknown = await outcome(api.invoke('no_such_command', {}));
    results.missing_arg = await outcome(api.invoke('needs_url', {}));
    results.wrong_arg = await outcome(api.invoke('needs_url', { url: 5 }));
    const index = await fetch('/');
    results.index = { status: index.status, type: index.headers.get('content-type'),
                      csp: index.headers.get('content-security-policy') };
    const missing = await fetch('/missing.txt');
    results.missing = { status: missing.status };
    results.document_title = document.title;
    await api.invoke('report', { results });
})();
