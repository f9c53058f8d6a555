pragma Singleton
import QtQml

// What the master panel calls each parameter of the equaliser and the
// limiter: its group, its name and the unit its value reads in ("Hz", "dB",
// "ms", "ratio" for a plain factor, "%" for an amount from 0 to 1, "" for a
// switch or a step number).
QtObject {
    readonly property var equaliser: ({
        global_bypass: { group: "", name: qsTr("Bypass"), unit: "" },
        hpf_in: { group: qsTr("High-pass filter"), name: qsTr("On"), unit: "" },
        hpf_freq: { group: qsTr("High-pass filter"), name: qsTr("Frequency"), unit: "Hz" },
        ls_in: { group: qsTr("Low shelf"), name: qsTr("On"), unit: "" },
        ls_freq: { group: qsTr("Low shelf"), name: qsTr("Frequency"), unit: "Hz" },
        ls_gain_db: { group: qsTr("Low shelf"), name: qsTr("Gain"), unit: "dB" },
        bell_1_in: { group: qsTr("Bell 1"), name: qsTr("On"), unit: "" },
        bell_1_freq: { group: qsTr("Bell 1"), name: qsTr("Frequency"), unit: "Hz" },
        bell_1_q: { group: qsTr("Bell 1"), name: qsTr("Q (bandwidth)"), unit: "ratio" },
        bell_1_gain_db: { group: qsTr("Bell 1"), name: qsTr("Gain"), unit: "dB" },
        bell_2_in: { group: qsTr("Bell 2"), name: qsTr("On"), unit: "" },
        bell_2_freq: { group: qsTr("Bell 2"), name: qsTr("Frequency"), unit: "Hz" },
        bell_2_q: { group: qsTr("Bell 2"), name: qsTr("Q (bandwidth)"), unit: "ratio" },
        bell_2_gain_db: { group: qsTr("Bell 2"), name: qsTr("Gain"), unit: "dB" },
        bell_3_in: { group: qsTr("Bell 3"), name: qsTr("On"), unit: "" },
        bell_3_freq: { group: qsTr("Bell 3"), name: qsTr("Frequency"), unit: "Hz" },
        bell_3_q: { group: qsTr("Bell 3"), name: qsTr("Q (bandwidth)"), unit: "ratio" },
        bell_3_gain_db: { group: qsTr("Bell 3"), name: qsTr("Gain"), unit: "dB" },
        hs_in: { group: qsTr("High shelf"), name: qsTr("On"), unit: "" },
        hs_freq: { group: qsTr("High shelf"), name: qsTr("Frequency"), unit: "Hz" },
        hs_gain_db: { group: qsTr("High shelf"), name: qsTr("Gain"), unit: "dB" },
        air_in: { group: qsTr("Air band"), name: qsTr("On"), unit: "" },
        air_gain_db: { group: qsTr("Air band"), name: qsTr("Gain"), unit: "dB" },
        lpf_in: { group: qsTr("Low-pass filter"), name: qsTr("On"), unit: "" },
        lpf_order: { group: qsTr("Low-pass filter"), name: qsTr("Slope order"), unit: "" },
        lpf_freq: { group: qsTr("Low-pass filter"), name: qsTr("Frequency"), unit: "Hz" },
        analog_lf: { group: qsTr("Analog colour"), name: qsTr("Low frequencies"), unit: "" },
        analog_hf: { group: qsTr("Analog colour"), name: qsTr("High frequencies"), unit: "" },
        out_gain: { group: qsTr("Output"), name: qsTr("Gain"), unit: "dB" },
        oversampling: { group: qsTr("Output"), name: qsTr("Oversampling"), unit: "" }
    })
    readonly property var limiter: ({
        global_bypass: { group: "", name: qsTr("Bypass"), unit: "" },
        input_gain_db: { group: qsTr("Levels"), name: qsTr("Input gain"), unit: "dB" },
        out_ceiling_db: { group: qsTr("Levels"), name: qsTr("Output ceiling"), unit: "dB" },
        lookahead: { group: qsTr("Timing"), name: qsTr("Lookahead"), unit: "ms" },
        attack: { group: qsTr("Timing"), name: qsTr("Attack"), unit: "ms" },
        release: { group: qsTr("Timing"), name: qsTr("Release"), unit: "ms" },
        peak_release: { group: qsTr("Timing"), name: qsTr("Peak release"), unit: "ms" },
        crest_rms_time: { group: qsTr("Timing"), name: qsTr("Crest RMS time"), unit: "ms" },
        slow_env_amount: { group: qsTr("Character"), name: qsTr("Slow envelope"), unit: "%" },
        punchy: { group: qsTr("Character"), name: qsTr("Punchy"), unit: "" },
        auto_release_peak: { group: qsTr("Character"), name: qsTr("Auto release (peaks)"), unit: "" },
        auto_release_slow: { group: qsTr("Character"), name: qsTr("Auto release (slow)"), unit: "" },
        stereo_link: { group: qsTr("Character"), name: qsTr("Stereo link"), unit: "%" }
    })
}
