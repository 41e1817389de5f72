// One round, as a user's clicks make it in Roundcube's default layout:
// compose a message to oneself (a page of its own), send it (back to the
// list, another page load), click it when it arrives (it opens in the list's
// preview frame), delete it (the list stays; the frame goes blank). The
// state between pages lives in sessionStorage. After each step the page
// idles for the benchmark's pause, as a user reads or types, which is also
// when the engine's timers (its garbage collector's among them) get to run.
// Before each round the script asks the benchmark whether to go on (the
// benchmark reads the memory figures while the page waits for its answer).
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

  // A user's pause after each step.
  function later(act) { setTimeout(act, rcmail.env.bench_pause_ms || 0); }

  function login() {
    $('#rcmloginuser').val(USER);
    $('#rcmloginpwd').val(PASSWORD);
    $('#rcmloginsubmit').click();
  }

  function onList() {
    watchdog();
    if (state() === 'ask') {
      report('round').then(function (word) {
        if (word.trim() !== 'go') return;
        next('send');
        later(function () { rcmail.command('compose'); });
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
      }, function (uid) { later(function () { open(uid); }); });
    } else {
      next('ask');
      onList();
    }
  }

  // A click on the message's row: it opens in the preview frame.
  function open(uid) {
    watchdog();
    next('open');
    trace('opening ' + uid);
    rcmail.message_list.select(uid);
    every(function () {
      var frame = $('#messagecontframe')[0], win = frame && frame.contentWindow;
      try {
        return win && win.rcmail && win.rcmail.env.action === 'preview' && String(win.rcmail.env.uid) === String(uid) &&
          win.document.readyState === 'complete' && win.$ && win.$('#messagebody').length;
      } catch (e) {
        return false;
      }
    }, function () { later(function () { remove(uid); }); });
  }

  // The toolbar's Delete: the message goes to the trash, the list stays.
  function remove(uid) {
    watchdog();
    next('delete');
    trace('deleting ' + uid);
    rcmail.command('delete');
    every(function () { return !rcmail.busy && !rcmail.message_list.rows[uid]; }, function () {
      store.setItem('bench.round', String(round() + 1));
      next('ask');
      onList();
    });
  }

  function onCompose() {
    watchdog();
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
      later(function () {
        next('wait');
        trace('sending');
        rcmail.command('send', {});
        // Still here: the page's own warning says why.
        setTimeout(function () { trace('not sent: ' + $('.ui-dialog:visible').text()); }, 10000);
      });
    });
  }

  // A step that never ends (a lost request, a warning of the page's) is
  // taken again from the message list, without counting the round twice;
  // each step sets the watch anew.
  var watch = null;
  function watchdog() {
    clearTimeout(watch);
    watch = setTimeout(function () {
      trace('stuck; back to the list');
      // A message being deleted may be gone already: its round is done.
      if (state() === 'delete') store.setItem('bench.round', String(round() + 1));
      var back = { send: 'ask', open: 'wait', delete: 'ask' };
      next(back[state()] || state());
      location.href = rcmail.url('mail/');
    }, 30000 + 3 * (rcmail.env.bench_pause_ms || 0));
  }

  rcmail.addEventListener('init', function () {
    // The preview frame runs Roundcube (and this script) too: the rounds
    // are the top page's.
    if (!rcmail.env.bench_report || window.top !== window) return;
    trace(rcmail.env.task + '/' + (rcmail.env.action || ''));
    if (rcmail.env.task === 'login') return login();
    if (rcmail.env.task !== 'mail') return;
    if (rcmail.env.action === 'compose') return onCompose();
    if (!rcmail.env.action || rcmail.env.action === 'list') return onList();
  });
})();
