import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A stand-in for the game in tests: checks its arguments, prints log lines (plain
 * and in log4j's XML event layout) and ends with a chosen code or waits to be
 * stopped.
 *
 * Behaviour, from the arguments (which win) or the environment:
 *   --fake-exit N        / FAKE_GAME_EXIT=N         exit code (default 0)
 *   --fake-wait          / FAKE_GAME_WAIT=1         wait until the process is ended
 *   --fake-require A,B   / FAKE_GAME_REQUIRE=A,B    these arguments must be present, else
 *                                                   "missing argument A" on stderr and exit 3
 *   --fake-bad-utf8      / FAKE_GAME_BAD_UTF8=1     print one line that is not valid UTF-8
 *   --fake-long N        / FAKE_GAME_LONG=N         print one line of N "x" characters
 *   --fake-echo-args     / FAKE_GAME_ECHO_ARGS=1    print "working folder <dir>" and one
 *                                                   "arg <argument>" line per argument
 *   --fake-relaunch JSON / FAKE_GAME_RELAUNCH=JSON  unless started with a --quickPlay...
 *                                                   argument, leave JSON as the relaunch
 *                                                   target kelvane/relaunch.json, as the
 *                                                   companion mod does after a reload
 *   --fake-answer-reload JSON / FAKE_GAME_ANSWER_RELOAD=JSON
 *                                                   unless started with a --quickPlay...
 *                                                   argument, wait (up to a minute) for
 *                                                   kelvane/relaunch-request, then leave
 *                                                   JSON as kelvane/relaunch.json and exit 0
 *   --fake-hold PATH     / FAKE_GAME_HOLD=PATH      create the file PATH, then wait (up to a
 *                                                   minute) until it is removed before ending
 * Every other argument is ignored, except that the value after "--accessToken" is
 * printed back, as the game does when it logs the session.
 */
public final class FakeGame {
  private static String option(List<String> args, String flag, String env) {
    int at = args.indexOf(flag);
    if (at >= 0 && at + 1 < args.size()) return args.get(at + 1);
    return System.getenv(env);
  }

  private static boolean flag(List<String> args, String flag, String env) {
    return args.contains(flag) || "1".equals(System.getenv(env));
  }

  public static void main(String[] argv) throws Exception {
    List<String> args = new ArrayList<>(Arrays.asList(argv));
    PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
    PrintStream err = new PrintStream(System.err, true, StandardCharsets.UTF_8);

    String required = option(args, "--fake-require", "FAKE_GAME_REQUIRE");
    if (required != null && !required.isEmpty()) {
      for (String name : required.split(",")) {
        if (!args.contains(name)) {
          err.println("missing argument " + name);
          System.exit(3);
        }
      }
    }

    out.println("FakeGame started with " + args.size() + " arguments");
    out.println("  indented plain line");
    out.println("<log4j:Event logger=\"fake\" timestamp=\"1\" level=\"INFO\" thread=\"main\">");
    out.println("  <log4j:Message><![CDATA[Hello from log4j]]></log4j:Message>");
    out.println("</log4j:Event>");
    String token = option(args, "--accessToken", "FAKE_GAME_NO_SUCH_VARIABLE");
    if (token != null) out.println("Session token " + token + " in use");
    String relaunch = System.getenv("KELVANE_RELAUNCH");
    out.println("KELVANE_RELAUNCH=" + (relaunch == null ? "" : relaunch));
    err.println("[stderr] warning line");

    if (flag(args, "--fake-bad-utf8", "FAKE_GAME_BAD_UTF8")) {
      OutputStream raw = System.out;
      raw.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xFF, (byte) 0xC3, ' ', 'e', 'n', 'd', '\n'});
      raw.flush();
      out.println("after bad line");
    }
    if (flag(args, "--fake-echo-args", "FAKE_GAME_ECHO_ARGS")) {
      out.println("working folder " + System.getProperty("user.dir"));
      for (String arg : args) out.println("arg " + arg);
    }
    String target = option(args, "--fake-relaunch", "FAKE_GAME_RELAUNCH");
    boolean quickPlay = args.stream().anyMatch(a -> a.startsWith("--quickPlay"));
    if (target != null && !quickPlay) {
      Path folder = Path.of(System.getProperty("user.dir"), "kelvane");
      Files.createDirectories(folder);
      Files.writeString(folder.resolve("relaunch.json"), target, StandardCharsets.UTF_8);
    }
    String answer = option(args, "--fake-answer-reload", "FAKE_GAME_ANSWER_RELOAD");
    if (answer != null && !quickPlay) {
      Path folder = Path.of(System.getProperty("user.dir"), "kelvane");
      out.println("waiting for a reload request");
      out.flush();
      for (int i = 0; i < 1200 && !Files.exists(folder.resolve("relaunch-request")); i++) Thread.sleep(50);
      if (Files.exists(folder.resolve("relaunch-request"))) {
        Files.writeString(folder.resolve("relaunch.json"), answer, StandardCharsets.UTF_8);
        out.println("reload requested");
        System.exit(0);
      }
    }
    String longCount = option(args, "--fake-long", "FAKE_GAME_LONG");
    if (longCount != null) out.println("x".repeat(Integer.parseInt(longCount)));

    out.flush();
    err.flush();
    if (flag(args, "--fake-wait", "FAKE_GAME_WAIT")) {
      out.println("waiting to be stopped");
      while (true) Thread.sleep(60_000);
    }
    String hold = option(args, "--fake-hold", "FAKE_GAME_HOLD");
    if (hold != null) {
      Path held = Path.of(hold);
      Files.write(held, new byte[0]);
      long end = System.nanoTime() + 60_000_000_000L;
      while (Files.exists(held) && System.nanoTime() < end) Thread.sleep(20);
    }
    String exit = option(args, "--fake-exit", "FAKE_GAME_EXIT");
    System.exit(exit == null ? 0 : Integer.parseInt(exit));
  }
}
