import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// Stands in for a Forge or NeoForge installer. It learns which loader and version
// it is from its own file name (forge-<v>-installer.jar, neoforge-<v>-installer.jar),
// as the real ones carry theirs inside, and its behaviour from the "mode" entry
// packed into the jar:
//   ok       both runs install the client
//   exit1    the silent run fails with exit code 1; the window run installs
//   nothing  both runs exit 0 and install nothing
//   hang     both runs wait until they are killed
public class FakeInstaller {
  public static void main(String[] args) throws Exception {
    String mode = readMode();
    String file = Paths.get(FakeInstaller.class.getProtectionDomain().getCodeSource().getLocation().toURI())
        .getFileName().toString();
    boolean neo = file.startsWith("neoforge-");
    String version = file.substring(neo ? "neoforge-".length() : "forge-".length(),
        file.length() - "-installer.jar".length());
    String id;
    String parent;
    String installSwitch;
    if (neo) {
      String[] parts = version.split("\\.");
      parent = parts[1].equals("0") ? "1." + parts[0] : "1." + parts[0] + "." + parts[1];
      id = "neoforge-" + version;
      installSwitch = "--install-client";
    } else {
      int dash = version.indexOf('-');
      parent = version.substring(0, dash);
      id = parent + "-forge-" + version.substring(dash + 1);
      installSwitch = "--installClient";
    }

    boolean silent = args.length > 0;
    Path target;
    if (silent) {
      if (args.length != 2 || !args[0].equals(installSwitch)) {
        System.err.println("unrecognized option: " + String.join(" ", args));
        System.exit(2);
      }
      target = Paths.get(args[1]);
    } else {
      // In the window the user picks the folder; the launcher starts us inside it.
      target = Paths.get("").toAbsolutePath();
    }
    if (!Files.exists(target.resolve("launcher_profiles.json"))) {
      System.err.println("There is no minecraft launcher profile in " + target);
      System.exit(1);
    }

    // Real installers log a lot; the launcher must keep reading or we block here.
    StringBuilder line = new StringBuilder();
    for (int i = 0; i < 100; i++) line.append("Extracting libraries and processing files ");
    for (int i = 0; i < 100; i++) System.out.println(line);
    System.out.flush();

    switch (mode) {
      case "hang":
        Thread.sleep(Long.MAX_VALUE);
        break;
      case "nothing":
        System.exit(0);
        break;
      case "exit1":
        if (silent) System.exit(1);
        install(target, id, parent);
        break;
      default:
        install(target, id, parent);
    }
    System.exit(0);
  }

  static String readMode() throws Exception {
    try (InputStream in = FakeInstaller.class.getResourceAsStream("/mode")) {
      return new String(in.readAllBytes(), StandardCharsets.UTF_8).trim();
    }
  }

  static void install(Path target, String id, String parent) throws Exception {
    Path folder = target.resolve("versions").resolve(id);
    Files.createDirectories(folder);
    String json = "{\"id\":\"" + id + "\",\"inheritsFrom\":\"" + parent
        + "\",\"mainClass\":\"cpw.mods.bootstraplauncher.BootstrapLauncher\",\"libraries\":[]}";
    Files.writeString(folder.resolve(id + ".json"), json);
  }
}
