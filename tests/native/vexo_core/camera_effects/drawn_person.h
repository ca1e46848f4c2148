#pragma once

// A drawn person, head and shoulders down to the bottom edge, on a striped background, with the
// face box a face finder would give: what the mask refiner is tried on.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace orvane::effects::test {

struct DrawnPerson {
    cv::Mat image;
    cv::Mat truth;
    cv::Rect face;
};

inline DrawnPerson drawnPerson() {
    DrawnPerson person;
    person.image = cv::Mat(144, 256, CV_8UC4);
    for (int y = 0; y < person.image.rows; ++y) {
        for (int x = 0; x < person.image.cols; ++x) {
            const bool stripe = ((x + y) / 8) % 2 == 0;
            person.image.at<cv::Vec4b>(y, x) =
                stripe ? cv::Vec4b(200, 170, 60, 255) : cv::Vec4b(90, 200, 220, 255);
        }
    }
    cv::Mat head(144, 256, CV_8UC1, cv::Scalar(0));
    cv::ellipse(head, cv::Point(128, 40), cv::Size(16, 21), 0, 0, 360, cv::Scalar(255),
                cv::FILLED);
    person.truth = head.clone();
    cv::rectangle(person.truth, cv::Rect(120, 55, 17, 12), cv::Scalar(255), cv::FILLED);
    const std::vector<std::vector<cv::Point>> torso{{{92, 66}, {164, 66}, {178, 143}, {78, 143}}};
    cv::fillPoly(person.truth, torso, cv::Scalar(255));
    person.image.setTo(cv::Scalar(40, 30, 150, 255), person.truth);
    person.image.setTo(cv::Scalar(120, 160, 225, 255), head);
    person.face = cv::Rect(112, 22, 32, 36);
    return person;
}

} // namespace orvane::effects::test
