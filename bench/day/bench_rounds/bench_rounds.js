// One round: compose a message to oneself, send it, wait for it in the inbox,
// open it, delete it. Each step is a page of its own, as a user's clicks
// would make it, so the state between pages lives in sessionStorage. Before
// each round the script asks the benchmark whether to go on (the benchmark
// reads the memory figures while the page waits for its answer).
(function () {
  'use strict';
  var USER = 'bench', PASSWORD = 'bench-password', ADDRESS = 'bench@example.com';
  var store = window.sessionStorage;
  var state = function () { return store.getItem('bench.phase') || 'ask'; };
  var round = function () { return parseInt(store.getItem('bench.round') || '0', 10); };
  var next = function (phase) { store.setItem('bench.phase', phase); };

  function report(what) {
    // A simple cross-origin request (no preflight); the benchmark answers
    // with CORS so that its word can be read.
    return fetch(rcmail.env.bench_report + '/' + what, { method: 'POST', body: String(round()) })
      .then(function (r) { return r.text(); })
      .catch(function (e) {
        trace('no answer (' + e + '), asking again');
        return new Promise(function (again) { setTimeout(again, 1000); }).then(function () { return report(what); });
      });
  }

  // Each step, and any error of the page, in the benchmark's log (-v).
  function trace(what) {
    fetch(rcmail.env.bench_report + '/log', { method: 'POST', body: round() + ' ' + state() + ' ' + what })
      .catch(function () {});
  }
  window.addEventListener('error', function (e) { trace('error: ' + e.message); });

  function every(test, act, interval) {
    var timer = setInterval(function () {
      var got = test();
      if (got) { clearInterval(timer); act(got); }
    }, interval || 200);
  }

  function subject() { return 'Day round ' + round(); }

  function login() {
    $('#rcmloginuser').val(USER);
    $('#rcmloginpwd').val(PASSWORD);
    $('#rcmloginsubmit').click();
  }

  function onList() {
    if (state() === 'ask') {
      report('round').then(function (word) {
        if (word.trim() !== 'go') return;
        next('send');
        location.href = rcmail.url('mail/compose', { _to: ADDRESS });
      });
    } else if (state() === 'wait') {
      // The sent message arrives in the inbox: look for it, asking the
      // server for new mail meanwhile.
      var asked = 0;
      every(function () {
        var found = null;
        $('#messagelist tbody tr').each(function () {
          if (!found && $(this).text().indexOf(subject()) >= 0) found = this;
        });
        if (!found && ++asked % 5 === 0) rcmail.command('checkmail');
        return found && rcmail.message_list.rows && Object.keys(rcmail.message_list.rows).filter(function (uid) {
          return rcmail.message_list.rows[uid].obj === found;
        })[0];
      }, function (uid) {
        next('delete');
        location.href = rcmail.url('mail/show', { _uid: uid, _mbox: 'INBOX' });
      });
    } else {
      next('ask');
      onList();
    }
  }

  function onCompose() {
    if (state() !== 'send') return;
    // The editor fills in after the page's own start: once it has, the
    // message is written as a user would type it, and sent.
    every(function () { return $('#composebody').length && rcmail.env.compose_id; }, function () {
      // The skin's recipient widget writes its own input into the form's
      // field whenever it changes: both hold the address.
      $('#_to').closest('.input-group, div').find('.recipient-input input').val(ADDRESS);
      $('#_to').val(ADDRESS);
      $('#compose-subject').val(subject());
      $('#composebody').val('Round ' + round() + ' of the day benchmark.\n\nA second line.');
      next('wait');
      trace('sending');
      rcmail.command('send', {});
      // Still here: the page's own warning says why.
      setTimeout(function () { trace('not sent: ' + $('.ui-dialog:visible').text()); }, 10000);
    });
  }

  function onShow() {
    if (state() !== 'delete') return;
    setTimeout(function () {
      store.setItem('bench.round', String(round() + 1));
      next('ask');
      rcmail.command('delete');
    }, 300);
  }

  // A step that never ends (a lost request, a warning of the page's) is
  // taken again from the message list, without counting the round twice.
  function watchdog() {
    setTimeout(function () {
      trace('stuck; back to the list');
      var back = { send: 'ask', delete: 'wait' };
      next(back[state()] || state());
      location.href = rcmail.url('mail/');
    }, 30000);
  }

  rcmail.addEventListener('init', function () {
    if (!rcmail.env.bench_report) return;
    if (rcmail.env.task !== 'login') watchdog();
    trace(rcmail.env.task + '/' + (rcmail.env.action || ''));
    if (rcmail.env.task === 'login') return login();
    if (rcmail.env.task !== 'mail') return;
    if (rcmail.env.action === 'compose') return onCompose();
    if (rcmail.env.action === 'show') return onShow();
    if (!rcmail.env.action || rcmail.env.action === 'list') return onList();
  });
})();
